// A failed start-up synchronisation of the style library happens before any
// novel is open, where the save banner is not drawn; the project list and the
// style section show it instead.
import { useStore } from "zustand";
import { styleSyncFailureText, styleSyncStore } from "./style_sync";

export function StyleSyncNotice({ className }: { className: string }) {
  const failure = useStore(styleSyncStore, (s) => s.failure);
  if (failure === null) return null;
  return (
    <div className={className} role="alert">
      {styleSyncFailureText(failure)}
    </div>
  );
}
