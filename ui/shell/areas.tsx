import { useEffect, type ReactNode } from "react";
import type { RightTab } from "../data/app_state";
import { kindOfView } from "../data/card_kinds";
import { Inspector } from "../editor/scene_panel";
import { ManuscriptView } from "../editor/manuscript_view";
import { TreePanel } from "../editor/tree_panel";
import { TrashPage } from "../editor/trash_page";
import { PreviewTab } from "../editor/preview_tab";
import { UwagiTab } from "../ai/uwagi_tab";
import { AiPanel } from "../ai/ai_panel";
import { ConsistencyView } from "../ai/consistency/consistency_view";
import { afterPaint } from "../host/startup_trace";
import { lazyPart, PartBoundary } from "./lazy_part";

// The one place where the frame gets what each area draws. The frame passes
// only which view or tab is current; each area reads the rest from the state.
// The tree, the text and the right panel's tabs come with the window; the
// card and plan views load their code after the window is drawn, or when first shown.

const CardCentre = lazyPart(() => import("../cards/card_page").then((m) => m.CardCentre));
const CardListPanel = lazyPart(() => import("../cards/card_list_panel").then((m) => m.CardListPanel));
const RelationsPanel = lazyPart(() => import("../cards/relations_panel").then((m) => m.RelationsPanel));
const PlanView = lazyPart(() => import("../planning/plan_view").then((m) => m.PlanView));

export type ViewId = "tekst" | "plan" | "postacie" | "swiat" | "notatki" | "spojnosc";
export type RightTabId = RightTab;

function Placeholder({ children }: { children: ReactNode }) {
  return (
    <div className="area-placeholder">
      <p>{children}</p>
    </div>
  );
}

function CentreBody({ view }: { view: ViewId }) {
  const kind = kindOfView(view);
  if (kind) return <CardCentre kind={kind} />;
  if (view === "plan") return <PlanView />;
  if (view === "tekst") return <ManuscriptView />;
  if (view === "spojnosc") return <ConsistencyView />;
  return <Placeholder>Widok pojawi się wkrótce.</Placeholder>;
}

const LATER_PARTS = [CardCentre, CardListPanel, RelationsPanel, PlanView];

export function CentreArea({ view }: { view: ViewId }) {
  // Once the window is drawn, the other views' code loads in the background,
  // so the first switch to them seldom waits.
  useEffect(() => afterPaint(() => LATER_PARTS.forEach((part) => void part.preload().catch(() => undefined))), []);
  return (
    <PartBoundary>
      <CentreBody view={view} />
    </PartBoundary>
  );
}

export function LeftPanelArea() {
  return <TreePanel />;
}

function RightTabBody({ tab }: { tab: RightTabId }) {
  if (tab === "scena") return <Inspector />;
  if (tab === "podglad") return <PreviewTab />;
  if (tab === "uwagi") return <UwagiTab />;
  return <AiPanel />;
}

export function RightTabArea({ tab }: { tab: RightTabId }) {
  return (
    <PartBoundary>
      <RightTabBody tab={tab} />
    </PartBoundary>
  );
}

/** The trash page, shown in the centre whatever the view while `showTrash` is set. */
export function TrashArea() {
  return (
    <PartBoundary>
      <TrashPage />
    </PartBoundary>
  );
}

/** The left panel of a card view (`postacie`, `swiat`, `notatki`): the list of its cards. */
export function CardListArea({ view }: { view: ViewId }) {
  const kind = kindOfView(view);
  return kind ? (
    <PartBoundary>
      <CardListPanel kind={kind} />
    </PartBoundary>
  ) : null;
}

/** The right panel of a card view: the relations of the selected card. */
export function RelationsArea({ view }: { view: ViewId }) {
  const kind = kindOfView(view);
  return kind ? (
    <PartBoundary>
      <RelationsPanel kind={kind} />
    </PartBoundary>
  ) : null;
}
