// Placeholder until the mode is built.
export function StructureView() {
  return <p className="plan-later">Ten tryb pojawi się wkrótce.</p>;
}
