// "Postępy i cele": today, the week, the book and the run of writing days,
// the last 30 days as bars, scenes by stage, the characters that appear most,
// and the goals.
import { useEffect, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import { appStore, getState } from "../data/app_state";
import { reportError } from "../data/errors";
import { dailyLog, setGoal, writingStreak, type DayWords, type GoalKind } from "../data/goals";
import { now } from "../data/ids";
import { projectToken } from "../data/project_token";
import {
  averageWords,
  bookFigures,
  characterPresence,
  chartTop,
  dayTitle,
  goalPercent,
  shortDay,
  weekWords,
} from "../data/progress_stats";
import { flushAll } from "../data/save_queue";
import { statusColour } from "../data/scene_status";
import { formatNumber, localDay, pagesLabel, pluralPl, wordsLabel } from "../doc/text_measures";
import { Dialog } from "../widgets/dialog";
import "./sessions.css";

const LOG_DAYS = 30;

// Without figures read under the current key the dialog waits for them, up
// to this long, before it is drawn: over a long manuscript drawing the dimmed
// window costs far more than the reads, and a dialog drawn empty first holds
// the figures back by that whole frame.
const FIGURES_WAIT_MS = 150;

interface Figures {
  key: string;
  log: DayWords[];
  streak: number;
}

// The day log changes only by saves, which change today's words, and by
// another novel or another day: figures read under the same key are still
// true, so the dialog opens with them at once.
let lastFigures: Figures | null = null;

function figuresKey(todayWords: number): string {
  return `${projectToken()}|${localDay(now())}|${todayWords}`;
}

// One line in each type the dialog draws in: the header, tiles, chart
// labels, legend, goal fields and hint. Several of these sizes and weights
// appear nowhere else in the window, and the web view makes a font face for
// each on its first use, a lookup of 10 to 20 ms apiece.
const TYPE_SAMPLE = `
<div class="dialog progress-dialog">
  <div class="dialog-head"><h2>Postępy i cele</h2><button type="button" class="icon-button dialog-close" tabindex="-1">✕</button></div>
  <div class="dialog-body"><div class="progress-body">
    <div class="stat-tiles"><div class="stat-tile"><div class="stat-tile-label">Dziś</div><div class="stat-tile-value">1 234</div><div class="stat-tile-note">50% z 800 ✓</div></div></div>
    <section class="progress-section"><h3>Ostatnie 30 dni — słowa</h3>
      <div class="day-chart-holder">
        <div class="day-chart-hover"><strong>−120 słów</strong> · śr, 12.05.2026</div>
        <div class="day-chart"><div class="chart-grid"><span>1 000</span></div><div class="chart-goal"><span>cel 800</span></div></div>
        <div class="chart-labels"><span>12.5</span></div>
      </div>
      <div class="status-legend"><span><i></i>Pomysł: 3</span></div>
      <div class="character-bars"><div class="character-row"><span class="character-name">Żaneta</span><span class="character-track"></span><span class="character-count">12</span></div></div>
      <div class="goal-inputs"><label class="goal-input"><span>Słów dziennie</span><input type="number" value="800" tabindex="-1"></label></div>
      <p class="dialog-hint">Liczone są słowa netto.</p>
    </section>
  </div></div>
</div>`;

let typePrepared = false;

/**
 * Lays the dialog's type out once, unseen and at once taken away, and sorts
 * the characters once, so that the first opening does not pay for the font
 * faces and the collation tables on its way to the screen.
 */
export function prepareProgressType(): void {
  if (typePrepared || typeof document === "undefined") return;
  typePrepared = true;
  const holder = document.createElement("div");
  holder.setAttribute("aria-hidden", "true");
  holder.style.cssText = "position: fixed; left: -10000px; top: 0; width: 820px; visibility: hidden; pointer-events: none;";
  holder.innerHTML = TYPE_SAMPLE;
  document.body.appendChild(holder);
  holder.getBoundingClientRect();
  holder.remove();
  // The characters' first sort loads the Polish collation tables.
  characterPresence(getState());
}

/** A word count that may be negative, with the minus sign rather than a hyphen. */
export function signedWords(n: number): string {
  return n < 0 ? `−${wordsLabel(-n)}` : wordsLabel(n);
}

function signedNumber(n: number): string {
  return n < 0 ? `−${formatNumber(-n)}` : formatNumber(n);
}

/** A figure with its goal's meter, or without a goal the word for what it counts; `children` go below. */
function Tile({ label, value, goal, words = true, children }: { label: string; value: number; goal?: number; words?: boolean; children?: ReactNode }) {
  const percent = goal && goal > 0 ? goalPercent(value, goal) : null;
  return (
    <div className="stat-tile">
      <div className="stat-tile-label">{label}</div>
      <div className="stat-tile-value">{signedNumber(value)}</div>
      {percent !== null ? (
        <>
          <div className="stat-meter" aria-hidden="true">
            <span style={{ width: `${percent}%` }} />
          </div>
          <div className="stat-tile-note">
            {percent}% z {formatNumber(goal!)}
            {percent >= 100 ? " ✓" : ""}
          </div>
        </>
      ) : (
        words && <div className="stat-tile-note">{pluralPl(Math.abs(value), "słowo", "słowa", "słów")}</div>
      )}
      {children}
    </div>
  );
}

function DayChart({ log, dailyGoal }: { log: readonly DayWords[]; dailyGoal: number }) {
  const [hover, setHover] = useState<number | null>(null);
  const top = chartTop(dailyGoal, Math.max(0, ...log.map((d) => d.words)));
  const pct = (v: number) => `${(v / top) * 100}%`;
  const shown = hover !== null ? log[hover] : undefined;
  return (
    <div className="day-chart-holder">
      <div className="day-chart-hover" aria-live="polite">
        {shown ? (
          <>
            <strong>{signedWords(shown.words)}</strong> · {dayTitle(shown.day)}
          </>
        ) : (
          " "
        )}
      </div>
      <div className="day-chart" onMouseLeave={() => setHover(null)}>
        {[0, top / 2, top].map((v) => (
          <div key={v} className="chart-grid" style={{ bottom: pct(v) }}>
            <span>{formatNumber(v)}</span>
          </div>
        ))}
        {dailyGoal > 0 && (
          <div className="chart-goal" style={{ bottom: pct(dailyGoal) }}>
            <span>cel {formatNumber(dailyGoal)}</span>
          </div>
        )}
        <div className="chart-days">
          {log.map((d, i) => (
            <div
              key={d.day}
              className={`chart-day${hover === i ? " hover" : ""}`}
              data-day={d.day}
              title={`${signedWords(d.words)}\n${dayTitle(d.day)}`}
              onMouseEnter={() => setHover(i)}
            >
              {d.words > 0 && <div className="chart-bar" style={{ height: pct(d.words) }} />}
            </div>
          ))}
        </div>
      </div>
      <div className="chart-labels">
        {log.map((d, i) => (
          <span key={d.day}>{i % 5 === 0 || i === log.length - 1 ? shortDay(d.day) : ""}</span>
        ))}
      </div>
    </div>
  );
}

function GoalInput({ which, label, step, goal }: { which: GoalKind; label: string; step: number; goal: number }) {
  const [text, setText] = useState(goal > 0 ? String(goal) : "");
  useEffect(() => setText(goal > 0 ? String(goal) : ""), [goal]);
  const store = () => {
    const n = Number(text.trim().replace(",", "."));
    const value = Number.isFinite(n) ? Math.max(0, Math.round(n)) : 0;
    if (value === goal) {
      setText(goal > 0 ? String(goal) : "");
      return;
    }
    setGoal(which, value).catch(reportError);
  };
  return (
    <label className="goal-input">
      <span>{label}</span>
      <input
        type="number"
        min={0}
        step={step}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={store}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            store();
          }
        }}
      />
    </label>
  );
}

export function ProgressDialog({ onClose }: { onClose: () => void }) {
  const todayWords = useStore(appStore, (s) => s.todayWords);
  const goals = useStore(appStore, (s) => s.goals);
  const nodes = useStore(appStore, (s) => s.nodes);
  const stats = useStore(appStore, (s) => s.stats);
  const scenes = useStore(appStore, (s) => s.scenes);
  const entities = useStore(appStore, (s) => s.entities);
  const links = useStore(appStore, (s) => s.links);
  const [figures, setFigures] = useState<Figures | null>(() => (lastFigures?.key === figuresKey(todayWords) ? lastFigures : null));
  const [shown, setShown] = useState(figures !== null);

  useEffect(() => {
    if (shown) return;
    const timer = setTimeout(() => setShown(true), FIGURES_WAIT_MS);
    return () => clearTimeout(timer);
  }, [shown]);

  // Pending saves first; the log and the run again whenever today's words change.
  useEffect(() => {
    let live = true;
    (async () => {
      // A save that cannot be written is shown; the figures in the file are read all the same.
      await flushAll().catch(reportError);
      const key = figuresKey(getState().todayWords);
      if (lastFigures?.key !== key) {
        const [log, streak] = await Promise.all([dailyLog(LOG_DAYS), writingStreak()]);
        lastFigures = { key, log, streak };
      }
      if (live) {
        setFigures(lastFigures);
        setShown(true);
      }
    })().catch(reportError);
    return () => {
      live = false;
    };
  }, [todayWords]);

  if (!shown) return null;

  const book = bookFigures({ nodes, stats, scenes });
  const characters = characterPresence({ nodes, stats, entities, links });
  const mostScenes = Math.max(1, ...characters.map((c) => c.scenes));
  const streakDays = figures?.streak ?? 0;

  return (
    <Dialog title="Postępy i cele" onClose={onClose} className="progress-dialog">
      <div className="progress-body" data-ready={figures ? "" : undefined}>
        <div className="stat-tiles">
          <Tile label="Dziś" value={todayWords} goal={goals.daily} />
          <Tile label="Ten tydzień" value={figures ? weekWords(figures.log, now()) : 0} goal={goals.weekly} />
          <Tile label="Cała powieść" value={book.words} goal={goals.total}>
            <div className="stat-tile-note">{pagesLabel(book.chars)}</div>
          </Tile>
          <Tile label="Seria" value={streakDays} words={false}>
            <div className="stat-tile-note">{pluralPl(streakDays, "dzień", "dni", "dni")} pisania z rzędu</div>
          </Tile>
        </div>

        <section className="progress-section">
          <h3>Ostatnie 30 dni — słowa dopisane każdego dnia</h3>
          {figures && <DayChart log={figures.log} dailyGoal={goals.daily} />}
        </section>

        <section className="progress-section">
          <h3>
            Sceny według etapu pracy ({formatNumber(book.scenes)}, średnio {formatNumber(averageWords(book))} słów)
          </h3>
          <div className="status-bar">
            {book.byStatus
              .filter((s) => s.count > 0)
              .map((s) => (
                <span key={s.id} title={`${s.label}: ${s.count}`} style={{ flexGrow: s.count, background: statusColour(s.id) }} />
              ))}
          </div>
          <div className="status-legend">
            {book.byStatus.map((s) => (
              <span key={s.id}>
                <i style={{ background: statusColour(s.id) }} />
                {s.label}: {s.count}
              </span>
            ))}
          </div>
        </section>

        {characters.length > 0 && (
          <section className="progress-section">
            <h3>Postacie — w ilu scenach występują</h3>
            <div className="character-bars">
              {characters.map((c) => (
                <div key={c.id} className="character-row" title={`${c.scenes} scen, ${formatNumber(c.words)} słów`}>
                  <span className="character-name">{c.name}</span>
                  <span className="character-track">
                    <span style={{ width: `${(c.scenes / mostScenes) * 100}%` }} />
                  </span>
                  <span className="character-count">{c.scenes}</span>
                </div>
              ))}
            </div>
          </section>
        )}

        <section className="progress-section">
          <h3>Cele (puste lub 0 = bez celu)</h3>
          <div className="goal-inputs">
            <GoalInput which="daily" label="Słów dziennie" step={100} goal={goals.daily} />
            <GoalInput which="weekly" label="Słów tygodniowo" step={100} goal={goals.weekly} />
            <GoalInput which="total" label="Docelowa długość powieści" step={1000} goal={goals.total} />
          </div>
          <p className="dialog-hint">
            Liczone są słowa netto: dopisane minus skasowane w tekście scen. Tekst wklejony z innego pliku też się liczy jako dopisany tego dnia.
          </p>
        </section>
      </div>
    </Dialog>
  );
}
