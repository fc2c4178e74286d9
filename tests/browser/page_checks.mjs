// zelvik-view's web page as the web's own tools meet it, in headless
// Chromium driven by Playwright: the browser's find, a copy of the whole
// bulletin, axe-core's audit, the accessibility tree, a phone's column, and
// the page's style sheet in a board's own page.
//
//   node page_checks.mjs CHECK
//
// CHECK is one of find, copy, audit, tree, phone, outside.  zelvik-view is
// ZELVIK_VIEW, the fixtures ZELVIK_FIXTURES; Chromium is ZELVIK_CHROMIUM, else
// `chromium` on the PATH.  Exit status 0 when the check holds, 1 when it does
// not (what differs on standard error), 77 when it cannot run here (why on
// standard output): no Chromium, or `npm ci` not run in this directory.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { delimiter, dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const skip = (why) => {
  console.log(`skipped: ${why}`);
  process.exit(77);
};

function chromiumProgram() {
  if (process.env.ZELVIK_CHROMIUM) return process.env.ZELVIK_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    if (dir && existsSync(join(dir, "chromium"))) return join(dir, "chromium");
  }
  return null;
}

if (!existsSync(join(here, "node_modules", "playwright-core"))) {
  skip(`no playwright-core: run "npm ci" in ${here} (the tests stage does)`);
}
const program = chromiumProgram();
if (!program) skip("no Chromium on this machine: install Debian's chromium, or name it in ZELVIK_CHROMIUM");
const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");

const view = process.env.ZELVIK_VIEW;
const fixtures = process.env.ZELVIK_FIXTURES;
const work = mkdtempSync(join(tmpdir(), "zelvik-page-"));
let failures = 0;
const fail = (what) => {
  console.error(what);
  ++failures;
};

// The page, the fragment and the plain preview of `bulletin`, a display
// file's bytes.
function made(name, bulletin) {
  const file = join(work, `${name}.bbs`);
  writeFileSync(file, bulletin);
  execFileSync(view, ["--html", join(work, `${name}.html`), file]);
  execFileSync(view, ["--html-fragment", join(work, `${name}.inc.html`), file]);
  return {
    url: pathToFileURL(join(work, `${name}.html`)).href,
    fragment: readFileSync(join(work, `${name}.inc.html`), "utf8"),
    plain: execFileSync(view, ["--plain", file]).toString("utf8"),
  };
}

const example = () => made("example", readFileSync(join(fixtures, "example-bulletin.bbs")));
// Shades, boxes and blocks, which the page draws and screen readers skip.
const isDrawn = (c) => c >= "\u2500" && c <= "\u259f";

async function withPage(viewport, act) {
  const browser = await chromium.launch({
    executablePath: program,
    // Without the background services it would reach out to the network.
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  try {
    const page = await browser.newPage({ viewport });
    await act(page);
  } finally {
    await browser.close();
  }
}

const checks = {
  // The browser's find finds every word and every run of words between the
  // frames, a word whose letters change colour among them.
  async find() {
    const pages = [example(), made("colours", "@X1FCal@X1Elers @X4Fby @X1Eed\xdbitor\r\n")];
    await withPage({ width: 640, height: 480 }, async (page) => {
      for (const { url, plain } of pages) {
        await page.goto(url);
        const wanted = new Set();
        for (const line of plain.split(/[\n\f]/)) {
          for (const run of line.split(/[\u2500-\u259f]+/)) {
            if (!/[0-9A-Za-z]/.test(run)) continue;
            wanted.add(run.trim());
            for (const word of run.split(/ +/)) if (/[0-9A-Za-z]/.test(word)) wanted.add(word);
          }
        }
        wanted.add("Callers");
        for (const words of wanted) {
          const found = await page.evaluate((w) => {
            getSelection().removeAllRanges();
            return window.find(w, true, false, true) && getSelection().toString() === w;
          }, words);
          if (!found) fail(`${url}: find does not find "${words}"`);
        }
      }
      const { url } = pages[1];
      await page.goto(url);
      for (const words of ["Callers by edxitor"]) {
        const found = await page.evaluate((w) => window.find(w, true, false, true), words);
        if (found) fail(`${url}: find finds "${words}", which the bulletin does not show`);
      }
    });
  },

  // A copy of the whole bulletin is its lines as the plain preview has them.
  async copy() {
    const pages = [example(), made("long", `@X1Fone\r\n${"x".repeat(100)}@X4E\xdb\xdb\xdb\r\n\r\nlast`)];
    await withPage({ width: 640, height: 480 }, async (page) => {
      for (const { url, plain } of pages) {
        await page.goto(url);
        const copied = await page.evaluate(() => {
          getSelection().selectAllChildren(document.querySelector(".zelvik-bulletin"));
          return getSelection().toString();
        });
        if (copied.replace(/\n$/, "") !== plain.replace(/\n$/, "")) {
          fail(`${url}: the copy is\n${JSON.stringify(copied)}\nnot the preview's\n${JSON.stringify(plain)}`);
        }
      }
    });
  },

  // axe-core finds no serious or critical fault on the example and judges
  // the contrast of all its text; dark grey on light grey is a violation.
  async audit() {
    const axe = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
    const audit = async (page, url) => {
      await page.goto(url);
      await page.addScriptTag({ content: axe });
      return page.evaluate(async () => {
        const r = await axe.run(document);
        const brief = (list) => list.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length }));
        return { violations: brief(r.violations), incomplete: brief(r.incomplete) };
      });
    };
    await withPage({ width: 640, height: 480 }, async (page) => {
      const { url } = example();
      const found = await audit(page, url);
      const serious = found.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
      if (serious.length) fail(`${url}: axe finds ${JSON.stringify(serious)}`);
      const unjudged = found.incomplete.filter((v) => v.id === "color-contrast");
      if (unjudged.length) fail(`${url}: axe cannot judge the contrast of ${JSON.stringify(unjudged)}`);
      const low = made("low-contrast", "@X78Dark grey on grey\r\n@X1FWhite on blue\r\n");
      const lowFound = await audit(page, low.url);
      const contrast = lowFound.violations.filter((v) => v.id === "color-contrast");
      if (contrast.length !== 1 || contrast[0].nodes !== 1) {
        fail(`${low.url}: axe finds ${JSON.stringify(lowFound.violations)}, not one colour-contrast fault`);
      }
    });
  },

  // The accessibility tree reads the bulletin's words in order, a run of
  // text at a time, leaving out what the style sheet draws.
  async tree() {
    const { url, plain } = example();
    await withPage({ width: 640, height: 480 }, async (page) => {
      await page.goto(url);
      const session = await page.context().newCDPSession(page);
      const { nodes } = await session.send("Accessibility.getFullAXTree");
      const leaves = nodes.filter((n) => !n.ignored && n.role?.value === "StaticText");
      const words = (text) => text.split("").map((c) => (isDrawn(c) ? " " : c)).join("").split(/\s+/).filter(Boolean);
      const read = words(leaves.map((n) => n.name?.value ?? "").join(" "));
      const shown = words(plain);
      if (leaves.length > 100) fail(`${url}: ${leaves.length} text leaves in the accessibility tree, more than 100`);
      if (read.join(" ") !== shown.join(" ")) {
        fail(`${url}: the accessibility tree reads\n${read.join(" ")}\nnot\n${shown.join(" ")}`);
      }
      console.log(`${leaves.length} text leaves`);
    });
  },

  // In a phone's column the whole bulletin is in view, scaled, and nothing
  // scrolls sideways, on its page and inside a board's page.
  async phone() {
    const { url, fragment } = example();
    const host = join(work, "host.html");
    writeFileSync(host, `<!DOCTYPE html><html lang="en"><head><meta name="viewport" content="width=device-width">` +
      `<title>Board</title></head><body><main style="padding:0 20px"><h1>Tonight</h1>${fragment}</main></body></html>`);
    await withPage({ width: 360, height: 640 }, async (page) => {
      // The page's own, and a board's column inside the body's margins and
      // its own padding.
      for (const [where, column] of [[url, 360], [pathToFileURL(host).href, 360 - 16 - 40]]) {
        await page.goto(where);
        const seen = await page.evaluate(() => {
          const box = document.querySelector(".zelvik-bulletin").getBoundingClientRect();
          return { scroll: document.documentElement.scrollWidth, width: box.width, height: box.height, left: box.left };
        });
        const scale = column / 640;
        if (seen.scroll > 360) fail(`${where}: the page scrolls sideways to ${seen.scroll} pixels`);
        if (Math.abs(seen.width - column) > 0.5 || Math.abs(seen.height - 128 * scale) > 1) {
          fail(`${where}: the bulletin is ${seen.width} by ${seen.height}, not ${column} by ${128 * scale}`);
        }
      }
    });
  },

  // The bulletin's style sheet, put into a board's page, changes nothing of
  // the page outside the bulletin.  The length it registers (--zelvik-u, a
  // name of its own) is known on every element, and used by none but its.
  async outside() {
    const { fragment } = example();
    const body = `<h1>Tonight</h1><p>Callers <b>bold</b> <i>it</i> <span>span</span></p><pre>pre</pre>` +
      `<div class="post"><div>inner</div><span>x</span></div><table><tr><td>cell</td></tr></table>`;
    const styleOnly = fragment.slice(0, fragment.indexOf("</style>") + 8);
    await withPage({ width: 640, height: 480 }, async (page) => {
      const styles = async (head) => {
        await page.setContent(`<!DOCTYPE html><html lang="en"><head><title>Board</title>${head}</head><body>${body}</body></html>`);
        return page.evaluate(() => [...document.querySelectorAll("html, body, body *")].map((e) => {
          const s = getComputedStyle(e);
          const own = (p) => p.startsWith("--zelvik-");
          return `${e.tagName}: ${[...s].filter((p) => !own(p)).map((p) => `${p}=${s.getPropertyValue(p)}`).join(";")}`;
        }));
      };
      const without = await styles("");
      const withIt = await styles(styleOnly);
      without.forEach((s, i) => {
        if (s !== withIt[i]) fail(`the bulletin's style changes ${s.slice(0, s.indexOf(":"))} outside the bulletin`);
      });
    });
  },
};

const name = process.argv[2];
if (!(name in checks)) {
  console.error(`usage: node page_checks.mjs ${Object.keys(checks).join("|")}`);
  process.exit(2);
}
try {
  await checks[name]();
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);
