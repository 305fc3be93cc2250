// Placeholder until the mode is built.
export function ThreadsView() {
  return <p className="plan-later">Ten tryb pojawi się wkrótce.</p>;
}
