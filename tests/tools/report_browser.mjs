// Drives Debian's Chromium through playwright-core over a site that
// brackwell-report wrote: every page must render with no failed request, no
// script error and no policy violation. Screenshots go to the folder given.
// node report_browser.mjs PLAYWRIGHT_CORE_DIR SITE_DIR SHOT_DIR [graphs]
// With "graphs", only the overview, the gaps and the graph pages are visited.
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [playwrightDir, site, shots, only] = process.argv.slice(2);
const { chromium } = await import(pathToFileURL(join(playwrightDir, "index.mjs")).href);

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--headless", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run"],
});
const problems = [];
const pages = ["index.html", "graph.html", "gaps.html"];
for (const dir of only === "graphs" ? ["graph"] : ["specs", "packages", "matrix", "graph"])
  for (const name of existsSync(join(site, dir)) ? readdirSync(join(site, dir)).sort() : [])
    if (name.endsWith(".html")) pages.push(`${dir}/${name}`);

const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
let shot = 0;
let graphShots = 0;
for (const name of pages) {
  const page = await context.newPage();
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") problems.push(`${name}: console ${m.type()}: ${m.text()}`); });
  page.on("pageerror", (e) => problems.push(`${name}: script error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`${name}: request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on("request", (r) => { if (!r.url().startsWith("file:")) problems.push(`${name}: went to the network: ${r.url()}`); });
  const response = await page.goto(pathToFileURL(join(site, name)).href, { waitUntil: "load" });
  if (!response || !response.ok()) problems.push(`${name}: not loaded`);
  if ((await page.locator("main > h1").count()) !== 1) problems.push(`${name}: no single title`);
  if ((await page.locator("header.site nav a").count()) < 4) problems.push(`${name}: no navigation`);
  if (name === "graph.html") {
    const nodes = await page.locator("svg g.node").count();
    if (nodes < 1) problems.push(`${name}: the graph has no node`);
    const link = page.locator("svg g.node a").first();
    await link.click();
    // A spec's page, or in a grouped corpus its group's page.
    if (!page.url().includes("/specs/") && !page.url().includes("/graph/domain-"))
      problems.push(`${name}: a node does not lead to its page (${page.url()})`);
    await page.goBack();
  }
  if (name === "gaps.html") {
    if ((await page.locator("main h2").count()) < 5) problems.push(`${name}: a kind of gap is missing`);
    const row = page.locator("main table.sortable tbody tr td a[href^='specs/']").first();
    if ((await row.count()) < 1) problems.push(`${name}: no row links to a spec`);
    else {
      await row.click();
      if (!page.url().includes("/specs/")) problems.push(`${name}: a row does not lead to its spec (${page.url()})`);
      await page.goBack();
    }
  }
  if (name === "index.html") {
    const head = page.locator("#r\\:coverage-table th").nth(2);
    if ((await head.count()) < 1) problems.push(`${name}: no coverage table`);
    else {
      await head.click();
      if ((await head.getAttribute("aria-sort")) !== "ascending") problems.push(`${name}: the coverage table does not sort`);
    }
  }
  const neighbourhood = page.locator("#r\\:neighbourhood svg");
  if (name.startsWith("specs/") && (await neighbourhood.count()) === 1) {
    const nodes = await neighbourhood.locator("g.node").count();
    if (nodes < 2) problems.push(`${name}: the neighbourhood graph has ${nodes} node(s)`);
    const other = neighbourhood.locator("g.node a").nth(1);
    const before = page.url();
    await other.click();
    if (page.url() === before || !page.url().includes("/specs/")) problems.push(`${name}: a neighbour does not lead to its page (${page.url()})`);
    await page.goBack();
  }
  // A group's graph stays one a reader can follow.
  if (name.startsWith("graph/")) {
    const nodes = await page.locator("svg g.node").count();
    if (nodes < 1 || nodes > 200) problems.push(`${name}: the group's graph has ${nodes} node(s)`);
  }
  if (name.startsWith("matrix/") && (await page.locator("table.matrix, main > p.muted").count()) < 1)
    problems.push(`${name}: neither a matrix nor the word that there is none`);
  if (name.startsWith("specs/") && (await page.locator("#r\\:body").count()) !== 1)
    problems.push(`${name}: no body section`);
  // The sorting script ran: headers of sortable tables took their class.
  if ((await page.locator("table.sortable").count()) > 0 && (await page.locator("th.sortable").count()) === 0)
    problems.push(`${name}: the inline script did not run`);
  if (["index.html", "graph.html", "gaps.html"].includes(name) || (name.startsWith("specs/") && shot < 6) ||
      (name.startsWith("matrix/") && shot < 8) || (name.startsWith("graph/") && graphShots++ < 2)) {
    await page.screenshot({ path: join(shots, `${String(shot++).padStart(2, "0")}-${name.replace(/\//g, "_")}.png`), fullPage: true });
  }
  await page.emulateMedia({ media: "print" });
  await page.close();
}
await browser.close();
for (const p of problems) console.log(p);
console.log(`${pages.length} pages, ${problems.length} problems`);
process.exit(problems.length === 0 ? 0 : 1);
