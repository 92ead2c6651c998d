import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { PageElement, holding, openPage } from "./PageDouble.mjs";
import { linked, safeAddress } from "../../server/pages/linked.js";

beforeEach(() => openPage());

const shown = (text) => holding(linked(text));
const links = (text) => shown(text).all("a").map((each) => [each.textContent, each.getAttribute("href")]);

test("documents, photos and the web are linked, and the rest stays text", () => {
  assert.deepEqual(links("Voici [fac\\*ture.pdf](vennic://local_file/open/61F2-A) et [le site](https://exemple.org/a?b=1)."),
    [["fac*ture.pdf", "vennic://local_file/open/61F2-A"], ["le site", "https://exemple.org/a?b=1"]]);
  assert.deepEqual(links("[photo](vennic://local_photo/view/A%2FL0)"), [["photo", "vennic://local_photo/view/A%2FL0"]]);
  assert.deepEqual(links("Va sur https://exemple.org/x."), [["https://exemple.org/x.", "https://exemple.org/x."]]);
  assert.equal(shown("**gras** et \\*étoile\\*\nligne").textContent, "gras et *étoile*\nligne");
  assert.equal(shown("**gras**").all("strong")[0].textContent, "gras");
});

test("an address that could act is no link", () => {
  for (const address of ["javascript:alert(1)", "JaVaScRiPt:alert(1)", "data:text/html,x", "vbscript:x", "file:///etc/passwd", "//exemple.org",
    "/owner/tasks", "vennic://settings", "vennic://local_file/open/", "vennic://local_file/open/a/b", "vennic://local_file/open/a?b", "vennic:x",
    "https://moi:secret@exemple.org", "\u0001javascript:alert(1)", "java\tscript:alert(1)", "", `https://a/${"x".repeat(3000)}`])
    assert.equal(safeAddress(address), null, address);
  assert.deepEqual(links("[x](javascript:alert) [y](data:text/html,z)"), []);
  assert.equal(shown("[x](javascript:alert)").textContent, "[x](javascript:alert)");
});

test("markup stays text", () => {
  for (const hostile of ["<script>alert(1)</script>", "<img src=x onerror=alert(2)>", "[<img src=x>](https://exemple.org)", "'\"><svg onload=alert(4)>"]) {
    const page = shown(hostile);
    assert.deepEqual(page.all((each) => !["a", "strong"].includes(each.name)), [], hostile);
  }
});

test("a link opens apart, without saying where from, and shows where it leads", () => {
  const [link] = shown("[https://banque.fr](https://autre.exemple/)").all("a");
  assert.equal(link.getAttribute("rel"), "noopener noreferrer");
  assert.equal(link.getAttribute("target"), "_blank");
  assert.equal(link.getAttribute("title"), "https://autre.exemple/");
});

test("a name that turns the direction of reading shows it", () => {
  assert.deepEqual(links("[a\u202eb](https://exemple.org/)"), [["a\ufffdb", "https://exemple.org/"]]);
});

test("long and broken text is read in no time worth mentioning", () => {
  for (const text of ["[".repeat(100_000), "[a](".repeat(30_000), "**".repeat(50_000), "\\".repeat(100_000), "**a".repeat(40_000)])
    assert.equal(typeof shown(text).textContent, "string");
});

// The page itself, on answers of its server.
async function openAt(path, answers) {
  const body = openPage({ login: "form", leave: "button", key: "input", discussions: "div", trouble: "p", "discussions-title": "h1", talk: "div" });
  const notice = new PageElement("p");
  notice.setAttribute("class", "notice");
  body.querySelector("form").append(notice);
  body.querySelector("form").querySelector = () => notice;
  globalThis.location = { pathname: path, reload() {} };
  globalThis.fetch = async (address) => {
    const answer = answers[address];
    return { ok: answer !== undefined, status: answer === undefined ? 404 : 200, text: async () => JSON.stringify(answer ?? { error: "Cette discussion n'existe pas." }) };
  };
  await import(`../../server/pages/discussions.js?${Math.random()}`);
  return body;
}

test("the list leads to each discussion", async () => {
  const body = await openAt("/discussions", { "/owner/machines": [], "/owner/discussions?limit=1000": [
    { id: 7, name: "<b>Facture</b>", updated_at: "2026-07-14T21:30:00Z", queries_count: 2 }] });
  const [link] = body.all("a");
  assert.deepEqual([link.textContent, link.getAttribute("href")], ["<b>Facture</b>", "/discussions/7"]);
});

test("a discussion shows its words, its links and what was left out", async () => {
  const body = await openAt("/discussions/7", { "/owner/machines": [], "/owner/discussions/7": { id: 7, name: "Facture", queries_count: 203,
    turns: [{ created_at: "2026-07-14T21:30:00Z", text: "Où est-elle ? [x](https://exemple.org)", reply: "[ici](vennic://local_file/open/A) <script>",
      provider: "openai", model: "m/1" }] } });
  const text = body.all((each) => each.id === "talk")[0].textContent;
  assert.match(text, /202 échanges plus anciens ne sont pas montrés\./);
  assert.match(text, /Où est-elle \? \[x\]\(https:\/\/exemple\.org\)/);
  assert.match(text, /ici <script>/);
  assert.deepEqual(body.all("a").map((each) => each.getAttribute("href")), ["/discussions", "vennic://local_file/open/A"]);
});

test("what isn't there is said in words", async () => {
  const body = await openAt("/discussions/8", { "/owner/machines": [] });
  assert.equal(body.all((each) => each.id === "trouble")[0].textContent, "Cette discussion n'existe pas.");
});
