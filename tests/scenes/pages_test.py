"""The reference backend's pages in a real browser: what they show, what they ask for, and the keyboard."""
import json
import unittest

from browser import CONTROL, Browser
from model_server import DONE, ModelServer, finish, gate, text, usage
from scene import Scene, wait_for

LOOKS = {"light": (1280, 900, "light"), "dark": (1280, 900, "dark"), "narrow": (360, 740, "light"), "narrow-dark": (360, 740, "dark")}
HANDLE = "61F2C3D4-0000-4000-8000-0123456789AB"
# Whatever a reply may hold: nothing of it may load, run or lead anywhere but to documents, photos and the web.
HOSTILE = [
    "![suivi](https://piege.exemple/pixel.png) ![x](http://piege.exemple/a.gif \"titre\")",
    "<img src=https://piege.exemple/b.png onerror=alert(1)><script src=https://piege.exemple/c.js></script><script>alert(2)</script>",
    "<style>@import url(https://piege.exemple/d.css); body { background: url(https://piege.exemple/e.png) }</style>",
    "<link rel=prefetch href=https://piege.exemple/f><meta http-equiv=refresh content='0;url=https://piege.exemple/g'><base href=https://piege.exemple/>",
    "<iframe srcdoc='<script>alert(3)</script>'></iframe><svg onload=alert(4)><video src=https://piege.exemple/h.mp4 autoplay>",
    "[clique](javascript:alert(5)) [là](data:text/html,<script>alert(6)</script>) [ici](vennic://desktop/hallwarden_panel?section=x) [toi](file:///etc/passwd)",
    "[banque](https://moi:secret@piege.exemple/) [x](https://piege.exemple/\"onmouseover=\"alert(7))",
    "\u202e)elbisivni\u202c `<b>code</b>` **<i>gras</i>** " + "é" * 500 + " " + "<" * 400,
    f"[facture.pdf](vennic://local_file/open/{HANDLE}) et [le site](https://exemple.org/a?b=1).",
]

# What makes a page scroll sideways: elements that reach beyond it, or whose text does.
TOO_WIDE = """document.documentElement.scrollWidth <= document.documentElement.clientWidth ? [] :
    ["the page", ...[...document.querySelectorAll("body *")].filter((each) => each.scrollWidth > each.clientWidth + 1
        || each.getBoundingClientRect().right > document.documentElement.clientWidth).map((each) => each.outerHTML.slice(0, 100))]"""


class Pages(Scene):
    def setUp(self):
        super().setUp()
        self.browser = Browser()
        self.addCleanup(self.browser.stop)

    def open(self, path="/console"):
        self.browser.open(self.backend.ready["url"] + path)

    def log_in(self, path="/console"):
        self.open(path)
        self.browser.wait("!document.querySelector('#login').hidden && document.activeElement.id === 'key'")
        self.browser.type(self.backend.key)
        self.browser.key("Enter")
        self.browser.wait("document.querySelector('#login').hidden")

    def chosen(self):
        return self.backend.call("GET", "/owner/answering")

    def pictures(self, name):
        for look, (width, height, scheme) in LOOKS.items():
            self.browser.look(width, height, scheme)
            self.assertEqual(self.browser.run(TOO_WIDE), [], f"{name}, {look}: what sticks out")
            self.browser.picture(f"{name}-{look}")
        self.browser.look(*LOOKS["light"])

    def test_the_owner_chooses_who_answers_by_the_keyboard_and_the_choice_is_kept(self):
        model = ModelServer(self.folder)
        self.addCleanup(model.stop)
        self.start_all()
        self.log_in()
        self.browser.wait("document.querySelector('#answering-simple').checked")
        self.pictures("answering-simple")
        self.browser.tab_to("answering-simple")
        self.browser.key("ArrowDown")
        self.browser.key("ArrowDown")
        self.browser.tab_to("answering-url")
        self.browser.type("http://modele.exemple/v1")
        self.browser.key("Enter")
        self.browser.wait("!document.querySelector('#answering-error').hidden")
        self.assertEqual(self.browser.text("#answering-error"),
                         "L'adresse du modèle n'accepte http que vers la machine du serveur ; ailleurs, https.")
        self.browser.picture("answering-refused")
        self.assertEqual(self.chosen()["who"], "simple")
        self.browser.run("document.querySelector('#answering-url').select()")
        self.browser.type(model.endpoint)
        self.browser.tab_to("answering-model")
        self.browser.type("vennic/essai")
        self.browser.tab_to("answering-key")
        self.browser.type("sk-essai")
        self.browser.key("Enter")
        self.browser.wait("document.querySelector('#answering-state').innerText === 'Enregistré.'")
        self.pictures("answering-server")
        kept = {"who": "server", "url": model.endpoint, "model": "vennic/essai", "has_key": True, "fixed": False}
        self.assertEqual(self.chosen(), kept)
        model.script(text("Bon"), text("jour"), finish("stop"), DONE)
        self.assertEqual(self.client.verb("ask", "salut").stdout, "Bonjour\n")
        self.assertEqual(model.requests()[0]["fields"]["authorization"], "Bearer sk-essai")
        self.backend.stop()
        self.backend.start()
        self.assertEqual(self.chosen(), kept)
        self.log_in()
        self.browser.wait("document.querySelector('#answering-server').checked")
        self.assertEqual(self.browser.run("[document.querySelector('#answering-url').value, document.querySelector('#answering-key').value]"),
                         [model.endpoint, ""])
        self.assertFalse([each for each in self.browser.said if "Content Security Policy" in each])

    def test_what_the_command_line_chose_is_shown_and_not_offered(self):
        self.backend.start("--model-on-machine")
        self.log_in()
        self.browser.wait("document.querySelector('#answering-machine').checked")
        self.assertTrue(self.browser.run("document.querySelector('#answering-choice').disabled"))
        self.assertIn("--model-on-machine", self.browser.text("#answering-fixed"))
        self.pictures("answering-fixed")

    def test_the_words_of_the_machines_model_are_shown_as_they_come_beside_its_heartbeat(self):
        model = ModelServer(self.folder)
        self.addCleanup(lambda: model.stop())
        hub = self.folder / "home" / ".cache" / "huggingface" / "hub"
        for name in ("Qwen--Qwen3-8B", "mlx-community--Llama-3.2-3B-Instruct-4bit"):
            (hub / f"models--{name}" / "snapshots" / "0").mkdir(parents=True)
        self.start_all()
        for words in (("endpoint", model.endpoint), ("on",)):
            self.assertEqual(self.client.verb("model", *words).returncode, 0)
        model.script({"pause": 0.1}, text("a"), usage(1, 50), DONE)
        self.backend.run(self.device, "llm_infer", {"openai_body_json": json.dumps({"messages": [{"role": "user", "content": "a"}]})})
        model.script(text("Il était une fois"), gate("one"), text(" un roi\net une <b>reine</b>"), gate("two"), text(", heureux."), finish("stop"), usage(9, 12), DONE)
        self.log_in()
        self.browser.wait("document.querySelector('.machine dl')?.innerText.includes('jetons/s')")
        beat = self.browser.text(".machine dl")
        for words in ("Modèle chargé", "vennic/essai", "Mémoire", "Vitesse", "Sur le disque",
                      "Qwen/Qwen3-8B, mlx-community/Llama-3.2-3B-Instruct-4bit"):
            self.assertIn(words, beat)
        self.browser.tab_to("kind")
        self.browser.run("(() => { const kind = document.querySelector('#kind'); kind.value = 'llm_infer'; kind.dispatchEvent(new Event('change')); })()")
        self.browser.run("document.querySelector('#fields textarea, #fields input').focus()")
        self.browser.type("raconte")
        self.browser.key("Enter", CONTROL)
        self.browser.wait("document.querySelector('#answer pre.prose')?.textContent === 'Il était une fois'")
        self.browser.wait("document.querySelector('.machine .state').innerText === 'occupée'")
        self.pictures("stream-begun")
        model.open("one")
        self.browser.wait("document.querySelector('#answer pre.prose').textContent === 'Il était une fois un roi\\net une <b>reine</b>'")
        self.assertEqual(self.browser.text("#answer .state"), "en cours")
        self.assertEqual(self.browser.text("#answer-state"), "Demander au modèle local : en cours")
        model.open("two")
        self.browser.wait("document.querySelector('#answer .state').innerText === 'terminée'")
        self.assertIn("Il était une fois un roi\net une <b>reine</b>, heureux.", self.browser.text("#answer"))
        self.browser.wait("document.querySelector('.machine .state').innerText === 'connectée'")
        self.pictures("stream-ended")
        model.script(text("Voilà"), gate("never"))
        self.browser.tab_to("send")
        self.browser.key("Enter")
        self.browser.wait("document.querySelector('#answer pre.prose')?.textContent === 'Voilà'")
        model.kill()
        self.browser.wait("document.querySelector('#answer .notice.bad') !== null")
        self.assertEqual(self.browser.text("#answer .notice.bad"), "Serveur local injoignable : La connexion au serveur a été coupée.")
        self.assertEqual(self.browser.text("#answer pre.prose"), "Voilà")
        self.pictures("stream-cut")

    def file_turns(self, *turns):
        """Files turns in one discussion, as a client does that had them elsewhere; the discussion's number."""
        claimed = self.backend.call("POST", "/api/v1/pairings/claim",
                                    {"client_kind": "mac", "pairing_code": self.backend.pairing_code()}, {"Accept": "*/*"})
        discussion = None
        for question, reply in turns:
            body = {"text": question, "response_text": reply, "model": "Qwen/Qwen3-8B", "discussion_id": discussion}
            discussion = self.backend.call("POST", "/api/v1/queries/import.json", body, {"X-User-Token": claimed["user_token"]})["discussion_id"]
        return discussion

    def test_discussions_are_found_and_read_by_the_keyboard(self):
        self.backend.start()
        for number in range(20):
            self.file_turns((f"Question numéro {number + 1}", "Réponse"))
        self.file_turns(("Où est ma dernière facture d'électricité ?",
                         f"J'ai trouvé un document pour « facture » :\n1. [facture.pdf](vennic://local_file/open/{HANDLE}) — ~/Documents"),
                        ("Combien dois-je ?", "Tu dois **42 €**, à payer avant le 3 août.\n\nLe [portail](https://exemple.org/payer) accepte la carte."))
        self.log_in("/discussions")
        self.browser.wait("document.querySelectorAll('#talk tbody tr').length === 21")
        self.pictures("discussions")
        self.browser.tab_to("Où est ma dernière facture d'électricité ?")
        self.browser.picture("discussions-focus", whole=False)
        self.browser.key("Enter")
        self.browser.wait("location.pathname === '/discussions/21' && document.querySelectorAll('.turn').length === 2")
        self.assertEqual(self.browser.text("#discussions-title"), "Où est ma dernière facture d'électricité ?")
        self.pictures("discussion")
        self.browser.tab_to("facture.pdf")
        self.assertEqual(self.browser.run("document.activeElement.href"), f"vennic://local_file/open/{HANDLE}")
        self.browser.picture("discussion-focus", whole=False)
        self.browser.tab_to("portail")
        self.browser.tab_to("Toutes les discussions")
        self.browser.key("Enter")
        self.browser.wait("location.pathname === '/discussions' && document.querySelectorAll('#talk tbody tr').length === 21")
        self.browser.run("document.querySelector('.filter').focus()")
        self.browser.type("NUMERO 7")
        self.browser.wait("document.querySelectorAll('#talk tbody tr').length === 1")

    def test_a_hostile_reply_stays_text_and_loads_nothing(self):
        self.backend.start()
        hostile = "\n\n".join(HOSTILE)
        discussion = self.file_turns((hostile, hostile))
        self.log_in(f"/discussions/{discussion}")
        self.browser.wait("document.querySelectorAll('.turn').length === 1")
        self.pictures("discussion-hostile")
        for page in ("/discussions", f"/discussions/{discussion}"):
            self.open(page)
            self.browser.wait("document.querySelector('#talk').children.length > 1")
            made = set(self.browser.run("[...document.querySelectorAll('#talk *')].map((each) => each.localName)"))
            self.assertLessEqual(made, {"a", "article", "div", "p", "strong", "span", "table", "tbody", "td", "th", "thead", "tr"})
        links = self.browser.run("[...document.querySelectorAll('#talk .said a')].map((each) => each.getAttribute('href'))")
        # Addresses of the web may be followed by who wants to; nothing else may be.
        self.assertEqual([each for each in links if not each.startswith("https://")], [f"vennic://local_file/open/{HANDLE}"])
        self.assertEqual([each for each in links if "@" in each or '"' in each], [])
        origin = self.backend.ready["url"] + "/"
        self.assertEqual([each for each in self.browser.requested if not each.startswith(origin)], [])
        self.assertEqual(self.browser.said, [])
        self.refuses_what_a_script_might_do()

    def refuses_what_a_script_might_do(self):
        """Even a mistake in the pages' own scripts would load nothing and make no markup."""
        self.assertEqual(self.browser.run("fetch('https://piege.exemple/x').then(() => 'loaded', () => 'refused')"), "refused")
        self.assertEqual(self.browser.run("new Promise((told) => { const image = new Image(); image.onload = () => told('loaded');"
                                          "image.onerror = () => told('refused'); image.src = 'https://piege.exemple/x.png'; })"), "refused")
        self.assertEqual(self.browser.run("try_markup = (() => { try { document.body.innerHTML = '<b>x</b>'; return 'made'; }"
                                          "catch (error) { return error.name; } })()"), "TypeError")
        refusals = [each for each in self.browser.said if "Content Security Policy" in each]
        self.assertGreaterEqual(len(refusals), 2, self.browser.said)
        foreign = [each for each in self.browser.requested if "piege" in each]
        self.assertEqual(foreign, self.browser.blocked, "what was asked for elsewhere never left the browser")


if __name__ == "__main__":
    unittest.main()
