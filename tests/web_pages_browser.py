#!/usr/bin/env python3
"""The web pages as a visitor sees them.

A game is installed into a fresh directory with a dozen players (one named
<b>Bold</b> & "Co"), its race day is run by `trotvane RACEDAY`, and then:
every page passes tidy without a warning; headless Chromium loads each page
from the web directory with no console error and no request outside it, and
the text it shows is checked against the game's files (the standings
against tvplayer.dta, the results against tvresult.rc1-rc3); the JSON
parses and equals the bulletin's figures; a month end writes its listing;
a footer the sysop edited survives an install and shows on the next pages;
at 100,000 players the standings are paged and each page loads; a board
that founds a league writes league.html, checked against the league's
standings file and the card on offer.
Screenshots are kept in the artefact directory.

  web_pages_browser.py <build dir> <source dir> <artefact dir>
"""
import base64
import datetime
import fcntl
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

BUILD, SOURCE, ARTEFACTS = sys.argv[1], sys.argv[2], sys.argv[3]
CMAKE = os.environ.get("CMAKE", "cmake")
BOLD = '<b>Bold</b> & "Co"'
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


# ---- The game.

def player_record(name, purse, bets=((0, 0),) * 3, active=1):
    rec = bytes([240, 253]) + name.encode("cp437").ljust(25, b" ")[:25]
    rec += struct.pack("<i", purse)
    rec += struct.pack("<5h", *[b[0] for b in bets], 0, 0)
    rec += struct.pack("<5h", *[b[1] for b in bets], 0, 0)
    rec += struct.pack("<10h", *([0] * 10))
    rec += bytes([active]) + b" " * 56
    assert len(rec) == 128
    return rec


def read_players(path):
    data = open(path, "rb").read()
    out = []
    for at in range(0, len(data) - 127, 128):
        name = data[at + 2:at + 27].decode("cp437").rstrip(" ")
        purse = struct.unpack("<i", data[at + 27:at + 31])[0]
        out.append((name, purse))
    return out


def standings(players):
    # Worth from high to low, equal worths in file order.
    return sorted(players, key=lambda p: -p[1])


def write_setup(game, race_day, month_end_flag=0):
    lines = ['"Ada Sysop","$ 5000",%d,%d,1' % (race_day, month_end_flag)]
    for gate in range(1, 16):
        lines.append("%d,%d,%d" % (gate, gate, 2 + (gate - 1) % 5))
    open(os.path.join(game, "tvsetup.dta"), "wb").write(("\r\n".join(lines) + "\r\n").encode())


def mmdd(day):
    return day.month * 100 + day.day


def install(game, log):
    # Installs of one build directory share its install_manifest.txt: the
    # other install tests take turns on the same lock.
    with open(log, "w") as out, open(os.path.join(BUILD, "install.lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", game], stdout=out,
                       stderr=subprocess.STDOUT, check=True)


def race_day(game):
    r = subprocess.run([os.path.join(game, "bin", "trotvane"), "RACEDAY"], cwd=game,
                       stdin=subprocess.DEVNULL, capture_output=True)
    check(r.returncode == 0, "RACEDAY exit %d: %r" % (r.returncode, r.stderr))
    check(r.stderr == b"", "RACEDAY wrote to standard error: %r" % r.stderr)
    check(b"Race day run." in r.stdout, "RACEDAY did not run the race day: %r" % r.stdout)


def make_game(root):
    game = os.path.join(root, "game")
    install(game, os.path.join(root, "install1.log"))
    os.makedirs(os.path.join(game, "www"))
    os.makedirs(os.path.join(game, "text"))
    config = ["The Rusty <Anchor> & Co", "Ada", "Sysop", "", "", "text/tvtop15.asc", "", "", "1"]
    open(os.path.join(game, "tvconfig.dta"), "wb").write(("\r\n".join(config) + "\r\n").encode())
    open(os.path.join(game, "tvweb.ini"), "wb").write(b"webdir=" + game.encode() + b"/www\r\n")
    names = ["Jim Mack", BOLD, "Rosa Lind", "Piet Hein", "Ada Quill", "Tom Hart", "Lucy Fair",
             "Ned Kelly", "Olga Berg", "Sam Ward", "Kay Nolan", "Ivo Mraz"]
    data = b""
    for i, name in enumerate(names):
        # Bets on every race: the horse of gate 1 + i % 5, 10 to 60 dollars.
        bets = tuple((10 + 5 * i, 5 * r + 1 + i % 5) for r in range(3))
        data += player_record(name, 400 + 37 * i, bets)
    open(os.path.join(game, "tvplayer.dta"), "wb").write(data)
    return game


# ---- tidy and the browser.

def tidy(path):
    r = subprocess.run(["tidy", "-q", "-e", path], capture_output=True, text=True)
    check(r.returncode == 0, "tidy on %s: %s" % (os.path.basename(path), r.stderr.strip()))


class Browser:
    """Headless Chromium over the DevTools protocol on a pipe."""

    def __init__(self, profile):
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if not chromium:
            raise SystemExit("web_pages_browser: chromium is not on PATH")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe",
                "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses root without it

        def pipes():
            # Out of the way first: either end may be fd 3 or 4 already.
            low, high = fcntl.fcntl(to_child_r, fcntl.F_DUPFD, 10), fcntl.fcntl(
                from_child_w, fcntl.F_DUPFD, 10)
            os.dup2(low, 3)
            os.dup2(high, 4)

        self.proc = subprocess.Popen(args, preexec_fn=pipes, close_fds=False,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=open(profile + ".log", "wb"))
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(domain + ".enable", session=True)

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 1 << 16)
            if not chunk:
                raise SystemExit("web_pages_browser: chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise SystemExit("web_pages_browser: %s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method):
        while True:
            for k, e in enumerate(self.events):
                if e.get("method") == method:
                    del self.events[:k + 1]
                    return e
            self.events.append(self.read_message())

    def load(self, url):
        """Loads url; gives the URLs it requested and its console errors."""
        self.events = []
        self.call("Page.navigate", {"url": url}, session=True)
        self.wait_for("Page.loadEventFired")
        # A round trip, so that every event of the load has come in.
        self.evaluate("1")
        requests, errors = [], []
        for e in self.events:
            m, p = e.get("method"), e.get("params", {})
            if m == "Network.requestWillBeSent":
                requests.append(p["request"]["url"])
            elif m == "Runtime.consoleAPICalled" and p.get("type") in ("error", "warning", "assert"):
                errors.append(str(p.get("args")))
            elif m == "Runtime.exceptionThrown":
                errors.append(str(p.get("exceptionDetails")))
            elif m == "Log.entryAdded" and p["entry"].get("level") in ("error", "warning"):
                errors.append(p["entry"].get("text", ""))
        return requests, errors

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                      session=True)
        return r["result"].get("value")

    def screenshot(self, path, width, height, mobile):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile},
                  session=True)
        shot = self.call("Page.captureScreenshot", {"format": "png"}, session=True)
        open(path, "wb").write(base64.b64decode(shot["data"]))

    def close(self):
        try:
            self.call("Browser.close")
        except SystemExit:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# The rows of a table as lists of cell texts, by the table's caption start.
ROWS = """(function(caption) {
  for (const t of document.querySelectorAll('table')) {
    if (!t.caption || !t.caption.textContent.startsWith(caption)) continue;
    return Array.from(t.tBodies[0].rows, r => Array.from(r.cells, c => c.textContent));
  }
  return null;
})(%s)"""


def table(browser, caption):
    return browser.evaluate(ROWS % json.dumps(caption))


def money(n):
    return "${:,}".format(n)


def visit(browser, www, name, shots=()):
    url = "file://" + os.path.join(www, name)
    requests, errors = browser.load(url)
    check(not errors, "%s: console errors %s" % (name, errors))
    for r in requests:
        inside = r.startswith("file://" + www + "/") and "/" not in r[len("file://" + www + "/"):]
        check(inside or r.startswith("data:"), "%s requested %s" % (name, r))
    # Readable on a phone: nothing wider than a phone's screen.
    for width, height, mobile, tag in shots:
        browser.screenshot(os.path.join(ARTEFACTS, "%s-%s.png" % (name[:-5], tag)), width,
                           height, mobile)
        if mobile:
            wide = browser.evaluate("document.documentElement.scrollWidth > window.innerWidth")
            check(not wide, "%s is wider than a phone's screen" % name)
    return requests


def main():
    os.makedirs(ARTEFACTS, exist_ok=True)
    root = tempfile.mkdtemp(prefix="trotvane-web.")
    try:
        run(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures), file=sys.stderr)
        sys.exit(1)
    print("web pages: every check passed; screenshots in " + ARTEFACTS)


def run(root):
    game = make_game(root)
    www = os.path.join(game, "www")
    yesterday = datetime.date.today() - datetime.timedelta(days=1)
    write_setup(game, mmdd(yesterday))
    race_day(game)

    pages = sorted(f for f in os.listdir(www) if f.endswith(".html"))
    for want in ("index.html", "standings-1.html", "results.html", "horses.html", "months.html"):
        check(want in pages, "no %s among %s" % (want, pages))
    for p in pages:
        tidy(os.path.join(www, p))

    players = read_players(os.path.join(game, "tvplayer.dta"))
    ordered = standings(players)
    horses = [line.split('"')[1] for line in
              open(os.path.join(game, "tvhorses.dta"), encoding="cp437").read().splitlines()]

    browser = Browser(os.path.join(root, "profile"))
    try:
        visit(browser, www, "index.html", [(1280, 1400, False, "desktop"), (390, 1600, True, "phone")])
        top = table(browser, "Top Fifteen")
        check(top == [[str(i + 1), n, money(p)] for i, (n, p) in enumerate(ordered[:15])],
              "Top Fifteen on the page %s, the player file %s" % (top, ordered[:15]))
        check(BOLD in browser.evaluate("document.body.innerText"), "the bold name not shown as text")
        check(browser.evaluate("document.querySelectorAll('main b').length") == 0,
              "a player's name became markup")
        check(browser.evaluate("document.querySelectorAll('main svg polyline').length") >= 1,
              "no purse race chart")
        race = table(browser, "The leaders' purses by race day")
        check(race and len(race) == 1 and race[0][1:6] == [money(p) for _, p in ordered[:5]],
              "purse race table %s" % race)

        visit(browser, www, "standings-1.html", [(390, 1600, True, "phone")])
        every = table(browser, "Ranks")
        check(every == [[str(i + 1), n, money(p)] for i, (n, p) in enumerate(ordered)],
              "standings on the page %s, the player file %s" % (every, ordered))

        visit(browser, www, "results.html", [(1280, 2400, False, "desktop")])
        for r in (1, 2, 3):
            lines = open(os.path.join(game, "tvresult.rc%d" % r)).read().split()
            finish = [int(line.split(",")[0]) for line in lines]
            shown = table(browser, "Race %d: the finishing order" % r)
            check([row[1] for row in shown] == [horses[h - 1] for h in finish],
                  "race %d finishing order %s, the result file %s" % (r, shown, finish))
            field = table(browser, "Race %d: the field" % r)
            odds = [int(line.split(",")[3]) for line in lines]
            check([row[3] for row in field] == ["%d:1" % o for o in odds],
                  "race %d odds %s, the result file %s" % (r, field, odds))
            gate = {int(line.split(",")[1]): int(line.split(",")[3]) for line in lines}
            for place, per in ((1, 1.0), (2, 0.5), (3, 0.25)):
                pays = shown[place - 1][3].split("$")[1]
                check(abs(float(pays) - gate[finish[place - 1]] * per) < 1e-9,
                      "race %d place %d pays %s" % (r, place, pays))

        visit(browser, www, "horses.html", [(390, 2000, True, "phone")])
        form = browser.evaluate("document.querySelectorAll('section svg').length")
        check(form == 15, "%s horse charts, 15 horses ran" % form)
        visit(browser, www, "months.html")
    finally:
        browser.close()

    # The JSON parses and its figures are the bulletin's.
    bulletin = open(os.path.join(game, "text", "tvtop15.asc"), encoding="cp437").read().splitlines()
    rows = []
    for line in bulletin[5:20]:
        if "No Score here!" in line:
            break
        rows.append((int(line[7:10]), line[12:37].rstrip(), int(line[40:50].replace(",", ""))))
    doc = json.load(open(os.path.join(www, "standings.json")))
    check(doc["format"] == "trotvane-standings" and doc["version"] == 1, "standings.json header")
    check([(p["rank"], p["name"], p["purse"]) for p in doc["players"][:15]] == rows,
          "standings.json %s, the bulletin %s" % (doc["players"][:15], rows))
    check(len(doc["players"]) == len(players), "standings.json lists every player")
    day = json.load(open(os.path.join(www, "raceday.json")))
    for r in (1, 2, 3):
        finish = [int(line.split(",")[0]) for line in
                  open(os.path.join(game, "tvresult.rc%d" % r)).read().split()]
        check([f["horseIndex"] for f in day["races"][r - 1]["finish"]] == finish,
              "raceday.json race %d" % r)
    json.load(open(os.path.join(www, "horses.json")))

    # A month end: its listing page, every player in file order with the
    # purse tvfinal.txt gives.
    before = read_players(os.path.join(game, "tvplayer.dta"))
    write_setup(game, mmdd(yesterday), month_end_flag=2)
    race_day(game)
    listing = [line for line in open(os.path.join(game, "tvfinal.txt"), encoding="cp437")
               .read().splitlines()[4:] if line.strip()]
    final_players = [(line[20:46].rstrip("."), int(line[48:].strip().replace(",", "")))
                     for line in listing]
    check([n for n, _ in final_players] == [n for n, _ in before], "tvfinal.txt order")
    closed = datetime.date.today().strftime("%Y-%m-%d")
    month_page = "month-%s.html" % closed
    check(os.path.exists(os.path.join(www, month_page)), "no %s" % month_page)
    tidy(os.path.join(www, month_page))
    tidy(os.path.join(www, "months.html"))
    browser = Browser(os.path.join(root, "profile2"))
    try:
        visit(browser, www, month_page, [(1280, 1400, False, "desktop")])
        shown = table(browser, "Every player and purse")
        check(shown == [[str(i + 1), n, money(p)] for i, (n, p) in enumerate(final_players)],
              "month listing %s, tvfinal.txt %s" % (shown, final_players))
        visit(browser, www, "months.html")
        links = browser.evaluate("Array.from(document.querySelectorAll('main a'), a => "
                                 "a.getAttribute('href'))")
        check(links == [month_page], "months.html links %s" % links)
    finally:
        browser.close()

    # 100,000 players: the standings come in pages a browser loads whole.
    many = 100000
    data = bytearray()
    for i in range(many):
        data += player_record("Player %06d" % i, 100 + (i * 7919) % 100000)
    open(os.path.join(game, "tvplayer.dta"), "wb").write(bytes(data))
    write_setup(game, mmdd(yesterday))
    race_day(game)
    ordered = standings(read_players(os.path.join(game, "tvplayer.dta")))
    pages = sorted(f for f in os.listdir(www) if f.startswith("standings-"))
    check(len(pages) == 20, "%d standings pages for %d players" % (len(pages), many))
    browser = Browser(os.path.join(root, "profile3"))
    try:
        for page, first in (("standings-1.html", 0), ("standings-20.html", 95000)):
            visit(browser, www, page)
            rows = table(browser, "Ranks")
            check(rows == [[str(first + i + 1), n, money(p)]
                           for i, (n, p) in enumerate(ordered[first:first + 5000])],
                  "%s does not hold ranks %d to %d of the player file" % (page, first + 1,
                                                                           first + 5000))
        tidy(os.path.join(www, "standings-20.html"))
    finally:
        browser.close()

    # The sysop's footer survives an install and shows on the next pages.
    footer = os.path.join(game, "tvwebend.htm")
    open(footer, "w").write('<footer class="site"><p>Our own footer, @BBS@.</p></footer>\n')
    install(game, os.path.join(root, "install2.log"))
    check("Our own footer" in open(footer).read(), "the install replaced the edited footer")
    check(os.path.exists(footer + ".new"), "the new footer is not beside the edited one")
    write_setup(game, mmdd(yesterday))
    race_day(game)
    page = open(os.path.join(www, "index.html"), encoding="utf-8").read()
    check("Our own footer, The Rusty &lt;Anchor&gt; &amp; Co." in page,
          "the edited footer is not on the next pages")

    league(root)


def league(root):
    # A board founding a league through the setup's answers: its LEAGUE run
    # runs the race day and writes league.html beside the race day's pages.
    base = os.path.join(root, "league")
    box = os.path.join(base, "box")
    os.makedirs(box)
    game = make_game(base)
    www = os.path.join(game, "www")
    write_setup(game, mmdd(datetime.date.today() - datetime.timedelta(days=1)))
    answers = os.path.join(base, "answers.txt")
    open(answers, "w").write(
        "league_name = WESTRING\nleague_board = 1\nleague_coordinator = 1\n"
        "league_address = 2:5020/1\nleague_inbound = %s\nleague_outbound = %s\n" % (box, box))
    program = os.path.join(game, "bin", "trotvane")
    for args in (["SETUP", "--answers=" + answers], ["LEAGUE"]):
        r = subprocess.run([program] + args, cwd=game, stdin=subprocess.DEVNULL,
                           capture_output=True)
        check(r.returncode == 0 and r.stderr == b"", "%s: exit %d, %r" % (args, r.returncode, r.stderr))
    check(os.path.exists(os.path.join(www, "league.html")), "no league.html")
    tidy(os.path.join(www, "league.html"))

    players = dict(read_players(os.path.join(game, "tvplayer.dta")))
    top = []
    for line in open(os.path.join(game, "league", "standings"), encoding="cp437").read().splitlines():
        if line.startswith("top "):
            _, board, worth, name = line.split(" ", 3)
            top.append([str(len(top) + 1), name, "board %s (2:5020/1)" % board, money(int(worth))])
    check(len(top) == min(15, len(players)), "league standings %s" % top)
    check(all(players.get(row[1]) is not None and money(players[row[1]]) == row[3] for row in top),
          "league standings %s, the player file %s" % (top, players))
    horses = [line.split('"')[1] for line in
              open(os.path.join(game, "tvhorses.dta"), encoding="cp437").read().splitlines()]
    card = [line.split(",") for line in
            open(os.path.join(game, "tvsetup.dta")).read().splitlines()[1:16]]
    browser = Browser(os.path.join(root, "profile4"))
    try:
        visit(browser, www, "league.html", [(1280, 2400, False, "desktop"), (390, 2400, True, "phone")])
        shown = table(browser, "The league's wealthiest players")
        check(shown == top, "league.html standings %s, league/standings %s" % (shown, top))
        check(BOLD in browser.evaluate("document.body.innerText"), "the bold name not shown as text")
        for r in (1, 2, 3):
            field = table(browser, "Race %d: the field" % r)
            want = [[str(g + 1), horses[int(c[0]) - 1], None, "%s:1" % c[2]]
                    for g, c in enumerate(card[5 * (r - 1):5 * r])]
            check(field and [[row[0], row[1], None, row[3]] for row in field] == want,
                  "league.html race %d field %s, tvsetup.dta %s" % (r, field, want))
    finally:
        browser.close()


if __name__ == "__main__":
    main()
