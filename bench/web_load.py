#!/usr/bin/python3
"""Web console load: the devices table's first render in headless Chromium over 65,535 units, live
sessions kept at once with the push latency of a unit's event line, and the gateway's memory.

  bench/web_load.py --bin-dir BUILD/bin --database Portiva.db [--sessions 50] [--browsers 2] [--events 20]

Sessions are real logins (each one a link connection of the gateway to the receiver); all but
--browsers of them read the push over a plain WebSocket client instead of a browser page, since
50 Chromium pages do not fit a 2-core machine beside the programs they measure. Latency: from the
moment the unit simulator prints that it sends an event frame to the moment each session has the
log line of that frame (wall clock; all on this machine).
"""

import argparse
import http.cookies
import json
import os
import re
import statistics
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import harness  # noqa: E402

import trio  # noqa: E402
from trio_websocket import open_websocket_url  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as ec  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

UNIT = '0D0D'
SENT = re.compile(r'-> unit 0d0d\s+0x06 Contact ID event\s+frame (\d+)')
LOGGED = re.compile(r'\[Unit 0D0D\] \[Account \w+\] \[FrameID=(\d+)\].*\[CID=')


def rss_kb(pid):
    with open(f'/proc/{pid}/status') as f:
        return int(re.search(r'VmRSS:\s+(\d+)', f.read()).group(1))


def login(url):
    """A session by HTTP: (cookie header value, token)."""
    request = urllib.request.Request(url + '/api/login', method='POST', headers={'Content-Type': 'application/json'},
                                     data=json.dumps({'user': harness.USER, 'password': harness.PASSWORD}).encode())
    with urllib.request.urlopen(request, timeout=30) as answer:
        cookie = http.cookies.SimpleCookie(answer.headers['Set-Cookie'])
        token = json.loads(answer.read())['token']
    return '; '.join(f'{k}={m.value}' for k, m in cookie.items()), token


def try_login(url):
    try:
        return login(url)
    except urllib.error.HTTPError as e:
        if e.code != 503:
            raise
        return None


def get_json(url, cookie):
    request = urllib.request.Request(url, headers={'Cookie': cookie})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read())


# Runs in the page: the time from the tab click to the first drawn row, and from the start of the
# page's navigation to the same moment.
FIRST_RENDER = """
const done = arguments[arguments.length - 1];
const wait = (test) => new Promise((resolve) => { const look = () => test() ? resolve() : requestAnimationFrame(look); look(); });
(async () => {
  await wait(() => !document.getElementById('console-view').hidden);
  const clicked = performance.now();
  document.getElementById('tab-devices').click();
  await wait(() => document.querySelector('.row[data-unit]'));
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const drawn = performance.now();
  done({ sinceClick: drawn - clicked, sinceNavigation: drawn });
})();
"""

# Runs in the page: a click on a column title (a number) or a filter text (Enter), until the first
# row shows the expected unit.
REDRAW = """
const [action, unit, done] = arguments;
const wait = (test) => new Promise((resolve) => { const look = () => test() ? resolve() : requestAnimationFrame(look); look(); });
const started = performance.now();
if (typeof action === 'number') document.querySelectorAll('.grid-head .title')[action].click();
else { const box = document.getElementById('device-filter'); box.value = action;
       box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })); }
wait(() => { const r = document.querySelector('.row[data-unit]'); return r && r.dataset.unit === unit; })
  .then(() => done(performance.now() - started));
"""

# Runs in the page: remembers when each event line of the unit arrives in "All Msg".
WATCH_LINES = """
window.__seen = {};
new MutationObserver((changes) => {
  const now = Date.now();
  for (const change of changes) for (const node of change.addedNodes) {
    const m = /\\[Unit 0D0D\\] \\[Account \\w+\\] \\[FrameID=(\\d+)\\].*\\[CID=/.exec(node.textContent);
    if (m && !(m[1] in window.__seen)) window.__seen[m[1]] = now;
  }
}).observe(document.getElementById('panel-all'), { childList: true });
"""


def summary(values):
    values = sorted(values)
    if not values:
        return 'none'
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return f'p50 {statistics.median(values):.0f} ms, p95 {p95:.0f} ms, max {values[-1]:.0f} ms (n={len(values)})'


def first_render(stack, rounds, units):
    driver = harness.browser()
    driver.set_script_timeout(120)
    try:
        harness.log_in(driver, stack.url)
        WebDriverWait(driver, 30).until(ec.visibility_of_element_located((By.ID, 'console-view')))
        clicks, navigations = [], []
        for _ in range(rounds):
            driver.refresh()
            result = driver.execute_async_script(FIRST_RENDER)
            clicks.append(result['sinceClick'])
            navigations.append(result['sinceNavigation'])
        print(f'first render of the table, tab click to rows drawn: {summary(clicks)}')
        print(f'first render of the table, page load to rows drawn:  {summary(navigations)}')
        # Unit order and ascending accounts start alike: the timed clicks are the ones that turn
        # the order round (the table's accounts follow the unit numbers).
        last = '%04X' % units
        driver.execute_async_script(REDRAW, 1, '0001')
        sorts = [driver.execute_async_script(REDRAW, 1, last), driver.execute_async_script(REDRAW, 1, '0001')]
        print(f'title click (Account, {units:,} rows) to rows drawn: {" / ".join(f"{t:.0f} ms" for t in sorts)}')
        filtered = driver.execute_async_script(REDRAW, last, last)
        print(f'filter (Enter) to rows drawn: {filtered:.0f} ms')
    finally:
        driver.quit()


async def ws_session(url, cookie, token, seen, ready, stop):
    ws_url = url.replace('http', 'ws', 1) + f'/api/live?token={token}'
    async with open_websocket_url(ws_url, extra_headers=[(b'Cookie', cookie.encode())]) as socket:
        ready.append(1)
        while not stop.is_set():
            with trio.move_on_after(0.5):
                message = json.loads(await socket.get_message())
                now = time.time()
                for line in message.get('lines', []) if message.get('type') == 'log' else []:
                    m = LOGGED.search(line)
                    if m:
                        seen.setdefault(int(m.group(1)), now)


async def sessions_run(stack, sessions, browsers, events):
    drivers = []
    try:
        for _ in range(browsers):
            driver = harness.browser(1200, 700)
            harness.log_in(driver, stack.url)
            WebDriverWait(driver, 30).until(ec.visibility_of_element_located((By.ID, 'console-view')))
            driver.execute_script(WATCH_LINES)
            drivers.append(driver)
        started = time.monotonic()
        logins, refused = [], []
        for _ in range(sessions - browsers):
            try:
                logins.append(login(stack.url))
            except urllib.error.HTTPError as e:
                refused.append(e.code)
        print(f'{len(logins)} logins by HTTP: {time.monotonic() - started:.1f} s'
              + (f'; {len(refused)} refused (HTTP {", ".join(map(str, sorted(set(refused))))})' if refused else ''))
        sessions = browsers + len(logins)
        seen = [dict() for _ in logins]
        ready, stop = [], trio.Event()
        async with trio.open_nursery() as nursery:
            for (cookie, token), mine in zip(logins, seen):
                nursery.start_soon(ws_session, stack.url, cookie, token, mine, ready, stop)
            with trio.fail_after(60):
                while len(ready) < len(logins):
                    await trio.sleep(0.05)
            print(f'gateway RSS with {sessions} sessions live: {rss_kb(stack.gateway.process.pid) / 1024:.1f} MB')
            args = ['--udp', '--unit', '0x' + UNIT, '--account', UNIT]
            for _ in range(events):
                args += ['--event', '1,130,01,003', '--wait', '300']
            unit = stack.unit(*args)
            await trio.to_thread.run_sync(lambda: unit.wait_for('scenario done', 120))
            await trio.sleep(3)
            stop.set()
        sent = {}
        for line, when in zip(unit.lines, unit.times):
            m = SENT.search(line)
            if m:
                sent[int(m.group(1))] = when
        latencies, complete = [], 0
        pages = [{int(k): v / 1000 for k, v in d.execute_script('return window.__seen').items()} for d in drivers]
        for arrived in seen + pages:
            got = [(arrived[f] - sent[f]) * 1000 for f in sent if f in arrived]
            latencies += got
            complete += len(got) == len(sent)
        print(f'{sessions} sessions ({browsers} Chromium pages, {len(logins)} WebSocket clients), {len(sent)} events: '
              f'{complete} sessions got every line')
        print(f'unit frame to line in a session: {summary(latencies)}')
        browser_latencies = [(p[f] - sent[f]) * 1000 for p in pages for f in sent if f in p]
        print(f'  of which in the Chromium pages: {summary(browser_latencies)}')
    finally:
        for driver in drivers:
            driver.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--bin-dir', required=True)
    parser.add_argument('--database', required=True, help='Portiva.db with the units (65,535 for the figures)')
    parser.add_argument('--sessions', type=int, default=50)
    parser.add_argument('--browsers', type=int, default=2)
    parser.add_argument('--events', type=int, default=20)
    parser.add_argument('--rounds', type=int, default=5)
    args = parser.parse_args()
    with harness.Stack(args.bin_dir, database=args.database, timeout=60) as stack:
        # A busy receiver may take a while with the first session's link: ask again until it answers.
        cookie, _ = harness.wait_until(lambda: try_login(stack.url), 120, 'a first login')
        units = harness.wait_until(lambda: get_json(stack.url + '/api/devices?offset=0&limit=1', cookie)['total'],
                                   60, 'the gateway holds the table')
        print(f'gateway RSS, devices table of {units:,} units held: {rss_kb(stack.gateway.process.pid) / 1024:.1f} MB')
        first_render(stack, args.rounds, units)
        trio.run(sessions_run, stack, args.sessions, args.browsers, args.events)
        print(f'gateway RSS after: {rss_kb(stack.gateway.process.pid) / 1024:.1f} MB')


if __name__ == '__main__':
    main()
