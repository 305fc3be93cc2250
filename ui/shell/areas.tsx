import type { ReactNode } from "react";
import type { RightTab } from "../data/app_state";
import { kindOfView } from "../data/card_kinds";
import { CardListPanel } from "../cards/card_list_panel";
import { CardCentre } from "../cards/card_page";
import { RelationsPanel } from "../cards/relations_panel";
import { PlanView } from "../planning/plan_view";
import { Inspector } from "../editor/scene_panel";
import { ManuscriptView } from "../editor/manuscript_view";
import { PreviewTab } from "../editor/preview_tab";
import { TrashPage } from "../editor/trash_page";
import { TreePanel } from "../editor/tree_panel";
import { AiPanel } from "../ai/ai_panel";
import { UwagiTab } from "../ai/uwagi_tab";
import { ConsistencyView } from "../ai/consistency/consistency_view";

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

export function CentreArea({ view }: { view: ViewId }) {
  const kind = kindOfView(view);
  if (kind) return <CardCentre kind={kind} />;
  if (view === "plan") return <PlanView />;
  if (view === "tekst") return <ManuscriptView />;
  if (view === "spojnosc") return <ConsistencyView />;
  return <Placeholder>Widok pojawi się wkrótce.</Placeholder>;
}

export function LeftPanelArea() {
  return <TreePanel />;
}

export function RightTabArea({ tab }: { tab: RightTabId }) {
  if (tab === "scena") return <Inspector />;
  if (tab === "podglad") return <PreviewTab />;
  if (tab === "uwagi") return <UwagiTab />;
  return <AiPanel />;
}

/** The trash page, shown in the centre whatever the view while `showTrash` is set. */
export function TrashArea() {
  return <TrashPage />;
}

/** The left panel of a card view (`postacie`, `swiat`, `notatki`): the list of its cards. */
export function CardListArea({ view }: { view: ViewId }) {
  const kind = kindOfView(view);
  return kind ? <CardListPanel kind={kind} /> : null;
}

/** The right panel of a card view: the relations of the selected card. */
export function RelationsArea({ view }: { view: ViewId }) {
  const kind = kindOfView(view);
  return kind ? <RelationsPanel kind={kind} /> : null;
}
