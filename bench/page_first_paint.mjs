// How soon a long bulletin's web page paints, beside the page Debian's
// `aha` makes of the same art, in one run of headless Chromium: the two
// pages loaded in turns, so that the machine's moods fall on both alike.
//
//   node bench/page_first_paint.mjs ZELVIK_VIEW [LOADS]     (default 15 loads each)
//
// The bulletin is 480 lines of the example's boxes, bars and words.  Prints
// each page's bytes and the median of its first paints in milliseconds, and
// the ratio of the medians; ends with status 1 when zelvik-view's page
// paints later than twice aha's.  Needs `npm ci` in tests/browser (the
// Playwright it drives Chromium with), aha and iconv; Chromium is
// ZELVIK_CHROMIUM, else `chromium` on the PATH.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { delimiter, dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const top = join(dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(join(top, "tests", "browser", "page_checks.mjs"));
const { chromium } = require("playwright-core");
const view = process.argv[2];
const loads = Number(process.argv[3] ?? 15);
if (!view) {
  console.error("usage: node bench/page_first_paint.mjs ZELVIK_VIEW [LOADS]");
  process.exit(2);
}
const program = process.env.ZELVIK_CHROMIUM ||
  (process.env.PATH ?? "").split(delimiter).map((d) => join(d, "chromium")).find((p) => existsSync(p));

const work = mkdtempSync(join(tmpdir(), "zelvik-paint-"));
try {
  // The example's lines but its first (the codes and the blank line),
  // again and again.
  const example = readFileSync(join(top, "tests", "fixtures", "example-bulletin.bbs"), "latin1");
  const lines = example.split("\r\n").filter((line) => line !== "").slice(1);
  const long = Array.from({ length: 480 }, (_, i) => lines[i % lines.length]).join("\r\n") + "\r\n";
  const bulletin = join(work, "LONG.BBS");
  writeFileSync(bulletin, long, "latin1");
  const ours = join(work, "zelvik.html");
  execFileSync(view, ["--html", ours, bulletin]);
  // aha reads the terminal's colour codes in UTF-8: the ANSI art without
  // its SAUCE record, from code page 437.
  const art = execFileSync(view, ["--ansi", bulletin]);
  const end = art.indexOf(0x1a);
  const utf8 = execFileSync("iconv", ["-f", "CP437", "-t", "UTF-8"], { input: art.subarray(0, end < 0 ? art.length : end) });
  const theirs = join(work, "aha.html");
  writeFileSync(theirs, execFileSync("aha", ["--black", "--title", "Callers By Editor"], { input: utf8 }));

  const browser = await chromium.launch({
    executablePath: program,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  const paints = { zelvik: [], aha: [] };
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    for (let i = 0; i < loads; ++i) {
      for (const [name, file] of [["zelvik", ours], ["aha", theirs]]) {
        await page.goto(pathToFileURL(file).href + `?${i}`, { waitUntil: "load" });
        const paint = await page.evaluate(() => new Promise((resolve) => {
          const seen = () => performance.getEntriesByName("first-paint")[0];
          const wait = () => (seen() ? resolve(seen().startTime) : requestAnimationFrame(wait));
          wait();
        }));
        paints[name].push(paint);
      }
    }
  } finally {
    await browser.close();
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const mine = median(paints.zelvik);
  const aha = median(paints.aha);
  console.log(`zelvik-view: ${statSync(ours).size} bytes, first paint ${mine.toFixed(1)} ms`);
  console.log(`aha:         ${statSync(theirs).size} bytes, first paint ${aha.toFixed(1)} ms`);
  console.log(`ratio: ${(mine / aha).toFixed(2)}`);
  process.exitCode = mine <= 2 * aha ? 0 : 1;
} finally {
  rmSync(work, { recursive: true, force: true });
}
