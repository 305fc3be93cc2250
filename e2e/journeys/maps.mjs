// World maps in the real app: pictures loaded through the file chooser and
// stored reduced, refusals, markers placed, dragged, opened, greyed and
// deleted, and the map renamed and deleted.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerMessageBox, clickText, createNovel, has, hostCall, q, setWindowSize, texts } from "../page.mjs";

// ---- pictures made for the journey -----------------------------------------

function makePictures(dir) {
  const at = (name) => join(dir, name);
  execFileSync("convert", ["-size", "4800x3000", "gradient:#2f6f8f-#e9d8a6", "-fill", "#8a5a2b", "-draw", "circle 2400,1500 2400,2400", at("Kontynent.png")]);
  execFileSync("convert", ["-size", "1200x800", "gradient:#6a994e-#f2e8cf", at("Wyspa.png")]);
  execFileSync("convert", ["-size", "600x400", "xc:none", "-fill", "#00000000", "-draw", "rectangle 0,0 10,10", "PNG32:" + at("Mgła.png")]);
  writeFileSync(at("notatki.png"), "To tylko notatka, nie obraz.\n");
  // Sized by its view box alone, drawn by the page (a worker cannot draw SVG).
  writeFileSync(at("Plan.svg"), '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 300"><rect width="600" height="300" fill="#2f6f8f"/></svg>');
  // A PNG whose header claims 30 000 × 30 000 pixels, followed by nothing worth decoding.
  const be32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
  const ihdr = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...be32(13), 0x49, 0x48, 0x44, 0x52, ...be32(30000), ...be32(30000), 8, 6, 0, 0, 0, 0, 0, 0, 0];
  writeFileSync(at("olbrzym.png"), Buffer.from([...ihdr, ...new Array(4096).fill(0)]));
  return at;
}

// ---- the project file as sqlite3 reads it ----------------------------------

function projectFile(t) {
  const dir = join(t.folders.data, "projekty");
  const files = readdirSync(dir).filter((f) => f.endsWith(".kalamo"));
  assert.equal(files.length, 1, "one project file");
  return join(dir, files[0]);
}

function sql(t, statement) {
  return JSON.parse(execFileSync("sqlite3", ["-json", projectFile(t), statement]).toString() || "[]");
}

/** The stored picture of a map, decoded from its data URL: format, size and mean lightness. */
function storedPicture(t, name, dir) {
  const [row] = sql(t, `SELECT image FROM world_map WHERE name = '${name.replace(/'/g, "''")}'`);
  assert.ok(row, `the map “${name}” is stored`);
  const m = /^data:image\/jpeg;base64,(.+)$/.exec(row.image);
  assert.ok(m, `the map “${name}” holds a JPEG data URL`);
  const file = join(dir, `stored-${name}.jpg`);
  writeFileSync(file, Buffer.from(m[1], "base64"));
  const [format, width, height, mean] = execFileSync("identify", ["-format", "%m %w %h %[fx:mean]", file]).toString().trim().split(" ");
  return { format, width: Number(width), height: Number(height), mean: Number(mean) };
}

// ---- the page ---------------------------------------------------------------

async function view(s, label) {
  await clickText(s, ".view-tab", label);
}

async function addPlace(s, category, name) {
  await s.click(`button[aria-label="Dodaj tutaj: ${category}"]`);
  await s.waitFor("the new card's name field", () => s.run(`return document.activeElement && document.activeElement.closest(".card-name") !== null;`));
  await s.type(".card-name input", name);
  await s.waitFor(`the list to show “${name}”`, async () => (await texts(s, ".card-row-name")).includes(name));
}

async function mapsOn(s) {
  if (!(await has(s, ".world-maps"))) await s.click('button[title="Mapa świata"]');
  await s.waitFor("the world maps", () => has(s, ".world-maps:not(.world-maps-waiting)"));
}

/** Chooses a picture in the "+ Wczytaj obraz mapy…" file input. */
async function choosePicture(s, path) {
  const input = await s.find(".map-file-input");
  await s.cmd("POST", `/element/${input}/value`, { text: path });
}

async function mapNames(s) {
  return s.run(`return [...document.querySelectorAll(".map-choice option")].map((o) => o.textContent);`);
}

async function bannerText(s) {
  return s.run(`return document.querySelector(".error-banner-text")?.textContent ?? "";`);
}

/** The centre of a marker's dot (or of the element matched) in the window, in CSS pixels. */
async function centreOf(s, css) {
  return s.run(`const r = document.querySelector(${q(css)}).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
}

const dotOf = (name) => `.map-marker[aria-label=${q(name)}] .map-marker-dot`;

async function pointer(s, actions, button = 0) {
  const steps = actions.map((a) =>
    a.move ? { type: "pointerMove", duration: a.duration ?? 0, x: Math.round(a.move.x), y: Math.round(a.move.y), origin: "viewport" } : { type: a.type, button },
  );
  await s.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }] });
  await s.cmd("DELETE", "/actions");
}

const clickAt = (s, at, button = 0) => pointer(s, [{ move: at }, { type: "pointerDown" }, { type: "pointerUp" }], button);

async function markerRows(t) {
  return sql(t, "SELECT e.name, m.x, m.y FROM map_marker m JOIN entity e ON e.id = m.entity_id ORDER BY e.name");
}

async function pictureBox(s) {
  return s.run(`const r = document.querySelector(".map-picture").getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height };`);
}

async function placeMarker(s, t, at, typed, name) {
  await clickAt(s, at);
  await s.waitFor("the picker", () => has(s, '.map-picker input[placeholder="która lokacja?"]'));
  await s.type(".map-picker input", typed);
  await s.waitFor(`“${name}” offered`, async () => (await texts(s, ".map-picker .picker-item"))[0]?.startsWith(name));
  await clickText(s, ".map-picker .picker-item", (await texts(s, ".map-picker .picker-item"))[0]);
  await s.waitFor(`the marker “${name}”`, () => has(s, dotOf(name)));
  await s.waitFor(`the marker “${name}” stored`, async () => (await markerRows(t)).some((r) => r.name === name));
}

export const journeys = {
  async "pictures are stored reduced, refused ones store nothing; markers are placed, dragged, opened, greyed and deleted; the map renamed and deleted"(t) {
    const picture = makePictures(t.folders.root);
    const s = await t.app();
    await setWindowSize(s, 1400, 900);
    await createNovel(s, "Mapy");
    await view(s, "Świat");
    await addPlace(s, "Lokacje", "Latarnia");
    await addPlace(s, "Lokacje", "Port");
    await addPlace(s, "Lokacje", "Stara wieża");
    await mapsOn(s);
    assert.equal(await s.text(".world-maps-empty h1"), "Mapa świata");

    // A 4800 × 3000 picture is stored at 2400 × 1500, a 1200 × 800 one as it is, a transparent one on white.
    await choosePicture(s, picture("Kontynent.png"));
    await s.waitFor("the map “Kontynent”", async () => (await mapNames(s)).includes("Kontynent"), 60000);
    const continent = storedPicture(t, "Kontynent", t.folders.root);
    assert.deepEqual([continent.format, continent.width, continent.height], ["JPEG", 2400, 1500]);
    await choosePicture(s, picture("Wyspa.png"));
    await s.waitFor("the map “Wyspa”", async () => (await mapNames(s)).includes("Wyspa"), 30000);
    const island = storedPicture(t, "Wyspa", t.folders.root);
    assert.deepEqual([island.format, island.width, island.height], ["JPEG", 1200, 800]);
    await choosePicture(s, picture("Mgła.png"));
    await s.waitFor("the map “Mgła”", async () => (await mapNames(s)).includes("Mgła"), 30000);
    const mist = storedPicture(t, "Mgła", t.folders.root);
    assert.ok(mist.mean > 0.99, `a transparent picture is stored white (mean ${mist.mean})`);
    assert.equal(await s.run(`return document.querySelector(".map-choice").value === document.querySelector(".map-choice option:last-child").value;`), true, "the new map is shown");

    await choosePicture(s, picture("Plan.svg"));
    await s.waitFor("the map “Plan”", async () => (await mapNames(s)).includes("Plan"), 30000);
    const plan = storedPicture(t, "Plan", t.folders.root);
    assert.deepEqual([plan.format, plan.width, plan.height], ["JPEG", 600, 300]);
    assert.ok(plan.mean > 0.25 && plan.mean < 0.5, `the SVG drawn whole, not stretched or blank (mean ${plan.mean})`);

    // Refusals: a text named .png and a PNG claiming 30 000 × 30 000; nothing stored.
    const before = sql(t, "SELECT COUNT(*) AS n FROM world_map")[0].n;
    await choosePicture(s, picture("notatki.png"));
    await s.waitFor("the unreadable picture's message", async () =>
      (await bannerText(s)).includes("Nie udało się odczytać obrazu „notatki.png”. Wczytaj plik JPEG, PNG, GIF, WebP albo BMP."),
    );
    await clickText(s, ".error-banner-hide", "Ukryj");
    await choosePicture(s, picture("olbrzym.png"));
    await s.waitFor("the too large picture's message", async () =>
      (await bannerText(s)).includes("Obraz „olbrzym.png” jest za duży (30\u00a0000 × 30\u00a0000 px). Zmniejsz go i wczytaj ponownie."),
    );
    await t.shot(s, "refused");
    await clickText(s, ".error-banner-hide", "Ukryj");
    assert.equal(sql(t, "SELECT COUNT(*) AS n FROM world_map")[0].n, before, "nothing stored for refused pictures");
    assert.deepEqual(await mapNames(s), ["Kontynent", "Wyspa", "Mgła", "Plan"]);

    // Markers on "Kontynent": placed through the picker where the picture is clicked.
    await s.run(`const c = document.querySelector(".map-choice"); c.value = [...c.options].find((o) => o.textContent === "Kontynent").value;
                 c.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
    await s.waitFor("the picture of “Kontynent”", () => s.run(`const i = document.querySelector(".map-picture"); return !!i && (i.dataset.naturalWidth ?? String(i.naturalWidth)) === "2400" && i.getBoundingClientRect().width > 0;`));
    let box = await pictureBox(s);
    await placeMarker(s, t, { x: box.left + box.width * 0.25, y: box.top + box.height * 0.5 }, "lat", "Latarnia");
    await placeMarker(s, t, { x: box.left + box.width * 0.6, y: box.top + box.height * 0.3 }, "port", "Port");
    await placeMarker(s, t, { x: box.left + box.width * 0.45, y: box.top + box.height * 0.7 }, "wie", "Stara wieża");
    const placed = await markerRows(t);
    const near = (a, b) => Math.abs(a - b) < 0.01;
    assert.ok(near(placed[0].x, 0.25) && near(placed[0].y, 0.5), `Latarnia placed at the click: ${JSON.stringify(placed[0])}`);

    // The picker open over the map, for the screenshot.
    await clickAt(s, { x: box.left + box.width * 0.7, y: box.top + box.height * 0.55 });
    await s.waitFor("the picker", () => has(s, ".map-picker input"));
    await s.run(`document.querySelector(".map-picker input").focus(); return true;`);
    await s.waitFor("the picker's list", () => has(s, ".map-picker .picker-item"));
    await t.shot(s, "markers-and-picker");
    await clickText(s, ".map-picker-cancel", "Anuluj");

    // Port dragged beyond the right edge stays on it, x = 1.
    const from = await centreOf(s, dotOf("Port"));
    const beyond = Math.min(box.left + box.width + 200, (await s.run("return window.innerWidth;")) - 4);
    assert.ok(beyond > box.left + box.width + 4, "room beside the picture to drag past its edge");
    await pointer(s, [{ move: from }, { type: "pointerDown" }, { move: { x: from.x + 60, y: from.y + 40 }, duration: 50 }, { move: { x: beyond, y: from.y + 40 }, duration: 50 }, { type: "pointerUp" }]);
    await s.waitFor("Port at the right edge", async () => (await markerRows(t)).find((r) => r.name === "Port").x === 1);
    const port = (await markerRows(t)).find((r) => r.name === "Port");
    assert.ok(port.y > 0.3, "Port moved down with the pointer");
    const atEdge = async () => {
      const b = await pictureBox(s);
      const dot = await centreOf(s, dotOf("Port"));
      return Math.abs(dot.x - (b.left + b.width)) < 1.5;
    };
    assert.ok(await atEdge(), "Port drawn at the picture's right edge");
    await setWindowSize(s, 900, 650);
    await s.waitFor("Port still at the right edge after a resize", atEdge);
    await t.shot(s, "resized");
    await setWindowSize(s, 1400, 900);
    await s.waitFor("Port at the right edge again", atEdge);
    box = await pictureBox(s);

    // A click on a marker opens its card and leaves the map.
    await clickAt(s, await centreOf(s, dotOf("Latarnia")));
    await s.waitFor("the card of Latarnia", () => s.run(`return document.querySelector(".card-name input")?.value === "Latarnia";`));
    assert.equal(await has(s, ".world-maps"), false, "the map is off");
    assert.ok(near((await markerRows(t)).find((r) => r.name === "Latarnia").x, 0.25), "a click does not move the marker");

    // Latarnia trashed: its marker is drawn as gone; the remembered map comes back.
    await s.run(`[...document.querySelectorAll(".card-row")].find((r) => r.textContent.includes("Latarnia")).querySelector(".row-trash").click(); return true;`);
    await answerMessageBox(s, "Przenieść do kosza?");
    await s.waitFor("Latarnia out of the list", async () => !(await texts(s, ".card-row-name")).includes("Latarnia"));
    await mapsOn(s);
    await s.waitFor("Latarnia's marker greyed", () => has(s, '.map-marker.gone[aria-label="Latarnia"]'));
    assert.equal(await has(s, '.map-marker.gone[aria-label="Port"]'), false);
    assert.equal(await s.run(`return document.querySelector(".map-choice option:checked").textContent;`), "Kontynent");
    await t.shot(s, "greyed");
    // The same in the dark theme (the theme button goes round light → dark → system).
    await s.waitFor("the dark theme", () =>
      s.run(`if (document.documentElement.dataset.theme === "dark") return true; document.querySelector(".theme-button").click(); return false;`),
    );
    await t.shot(s, "greyed-dark");

    // Renamed through the prompt.
    await s.run(`document.querySelector('button[title="Zmień nazwę"]').click(); return true;`);
    await s.waitFor("the prompt", () => has(s, '.dialog input[aria-label="Nazwa mapy"]'));
    assert.equal(await s.run(`return document.querySelector('.dialog input[aria-label="Nazwa mapy"]').value;`), "Kontynent");
    await s.cmd("POST", `/element/${await s.find('.dialog input[aria-label="Nazwa mapy"]')}/clear`, {});
    await s.type('.dialog input[aria-label="Nazwa mapy"]', "  Kontynent Północny ");
    await clickText(s, ".dialog-foot button", "Zapisz");
    await s.waitFor("the new name", async () => (await mapNames(s)).includes("Kontynent Północny"));
    assert.deepEqual(sql(t, "SELECT name FROM world_map ORDER BY created_at").map((r) => r.name), ["Kontynent Północny", "Wyspa", "Mgła", "Plan"]);

    // A right-click asks, then deletes the marker. Last of the driver's input:
    // WebKitWebDriver's release of the right button leaves the page believing
    // it held, and later clicks and keys through the driver go astray.
    await clickAt(s, await centreOf(s, dotOf("Stara wieża")), 2);
    await answerMessageBox(s, "Usunąć znacznik?");
    await s.waitFor("Stara wieża's marker gone", async () => !(await markerRows(t)).some((r) => r.name === "Stara wieża"));
    await s.waitFor("Stara wieża's marker off the map", async () => !(await has(s, dotOf("Stara wieża"))));

    // The map deleted with its markers only: one on "Wyspa" stays.
    await hostCall(s, "db_exec", {
      statements: [
        {
          sql: "INSERT INTO map_marker (id, map_id, entity_id, x, y) SELECT '01KMAPMARKERWYSPA000000000', id, (SELECT id FROM entity WHERE name = 'Port'), 0.5, 0.5 FROM world_map WHERE name = 'Wyspa'",
          params: [],
        },
      ],
    });
    await clickText(s, ".map-delete", "Usuń mapę");
    await answerMessageBox(s, "Usunąć mapę?");
    await s.waitFor("the map gone", async () => !(await mapNames(s)).includes("Kontynent Północny"));
    assert.deepEqual(await mapNames(s), ["Wyspa", "Mgła", "Plan"]);
    assert.equal(await s.run(`return document.querySelector(".map-choice option:checked").textContent;`), "Wyspa");
    assert.deepEqual(sql(t, "SELECT m.id FROM map_marker m JOIN world_map w ON w.id = m.map_id").map((r) => r.id), ["01KMAPMARKERWYSPA000000000"]);
    assert.deepEqual(sql(t, "SELECT COUNT(*) AS n FROM map_marker"), [{ n: 1 }]);
    assert.deepEqual(sql(t, "SELECT name FROM entity WHERE kind = 'swiat' ORDER BY name").map((r) => r.name), ["Latarnia", "Port", "Stara wieża"]);
  },
};
