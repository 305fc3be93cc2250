// The report shown on the project list after an import from Manuskript: what
// came over, what did not, and the way into the new novel.
import { Dialog } from "../widgets/dialog";
import { formatNumber, pluralPl } from "../doc/text_measures";
import { leftBehind, MANUSKRIPT_REPORT_TITLE, recodedNote, type ManuskriptReport } from "./manuskript_report";
import "./manuskript_report.css";

/** The host's chooser shows only these files. */
export const MANUSKRIPT_FILE_FILTER = { name: "Projekt programu Manuskript", extensions: ["msk"] };

export interface ManuskriptReportDialogProps {
  report: ManuskriptReport;
  onOpen: () => void;
  onClose: () => void;
}

export function ManuskriptReportDialog({ report, onOpen, onClose }: ManuskriptReportDialogProps) {
  const tiles: Array<[number, string]> = [
    [report.acts, pluralPl(report.acts, "akt", "akty", "aktów")],
    [report.chapters, pluralPl(report.chapters, "rozdział", "rozdziały", "rozdziałów")],
    [report.scenes, pluralPl(report.scenes, "scena", "sceny", "scen")],
    [report.characters, pluralPl(report.characters, "postać", "postacie", "postaci")],
    [report.world, pluralPl(report.world, "element świata", "elementy świata", "elementów świata")],
  ];
  const left = leftBehind(report);
  const recoded = recodedNote(report);
  return (
    <Dialog
      title={MANUSKRIPT_REPORT_TITLE}
      onClose={onClose}
      closeOnOutside={false}
      className="manuskript-report"
      foot={
        <>
          <button type="button" onClick={onClose}>
            Zamknij
          </button>
          <button type="button" className="primary" onClick={onOpen}>
            Otwórz powieść
          </button>
        </>
      }
    >
      <p className="manuskript-report-lead">
        Zaimportowano powieść <strong>„{report.name}”</strong>.
      </p>
      <ul className="manuskript-report-counts" aria-label="Przeniesiono">
        {tiles.map(([n, label]) => (
          <li key={label}>
            <span className="manuskript-report-number">{formatNumber(n)}</span>
            <span className="manuskript-report-label">{label}</span>
          </li>
        ))}
      </ul>
      {left.length === 0 ? (
        <p>Przeniesiono wszystko.</p>
      ) : (
        <section className="manuskript-report-left" aria-label="Nie przeniesiono">
          <h3>Nie przeniesiono</h3>
          <ul>
            {left.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
        </section>
      )}
      {recoded && <p className="manuskript-report-note">{recoded}</p>}
      <p className="manuskript-report-note">
        Ten raport zostaje w powieści jako notatka „{MANUSKRIPT_REPORT_TITLE}”.
      </p>
    </Dialog>
  );
}
