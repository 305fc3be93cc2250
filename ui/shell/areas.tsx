import type { ReactNode } from "react";
import type { RightTab } from "../data/app_state";

// The one place where the frame gets what each area draws. The frame passes
// only which view or tab is current; each area reads the rest from the state.

export type ViewId = "tekst" | "plan" | "postacie" | "swiat" | "notatki" | "spojnosc";
export type RightTabId = RightTab;

function Placeholder({ children }: { children: ReactNode }) {
  return (
    <div className="area-placeholder">
      <p>{children}</p>
    </div>
  );
}

export function CentreArea(_props: { view: ViewId }) {
  return <Placeholder>Widok pojawi się wkrótce.</Placeholder>;
}

export function LeftPanelArea() {
  return <Placeholder>Drzewo powieści pojawi się wkrótce.</Placeholder>;
}

export function RightTabArea(_props: { tab: RightTabId }) {
  return <Placeholder>Ta zakładka pojawi się wkrótce.</Placeholder>;
}

/** The trash page, shown in the centre whatever the view while `showTrash` is set. */
export function TrashArea() {
  return <Placeholder>Kosz pojawi się wkrótce.</Placeholder>;
}

/** The left panel of a card view (`postacie`, `swiat`, `notatki`): the list of its cards. */
export function CardListArea(_props: { view: ViewId }) {
  return <Placeholder>Lista kart pojawi się wkrótce.</Placeholder>;
}

/** The right panel of a card view: the relations of the selected card. */
export function RelationsArea(_props: { view: ViewId }) {
  return <Placeholder>Powiązania pojawią się wkrótce.</Placeholder>;
}
