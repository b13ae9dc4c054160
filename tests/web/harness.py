"""Starts the web console's programs for the browser test, the screenshots and the web benchmark.

A receiver (headless, on a temporary data folder, with a user in its users file), a station
simulator, the gateway portiva-web in front of the receiver's web API port, and on request unit
simulators; plus headless Chromium driven by Selenium. Every program is ended by its own process
when the stack stops.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

USER = 'operator'
PASSWORD = 'Secret42'
GATEWAY_USER = 'webgw'
GATEWAY_PASSWORD = 'Gw-pass-7'


class Program:
    """A child process whose merged output is read line by line on a thread of its own."""

    def __init__(self, args, name=None):
        self.name = name or os.path.basename(args[0])
        self.lines = []
        self.times = []  # time.time() at which each line was read (wall clock: the benchmark compares it with the browser's)
        self._changed = threading.Condition()
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                        text=True, bufsize=1)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self._changed:
                self.lines.append(line.rstrip('\n'))
                self.times.append(time.time())
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def wait_for(self, pattern, timeout=20, start=0):
        """The first match of `pattern` in a line from index `start` on; raises after `timeout` s."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        seen = start
        with self._changed:
            while True:
                for i in range(seen, len(self.lines)):
                    match = regex.search(self.lines[i])
                    if match:
                        return match
                seen = len(self.lines)
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._reader.is_alive()):
                    raise AssertionError(f'{self.name}: no line matching {pattern!r} within {timeout} s:\n' + self.output())
                self._changed.wait(left)

    def output(self):
        with self._changed:
            return '\n'.join(self.lines)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(5)
        self.process.stdout.close()


def free_port():
    """A loopback TCP port nobody listens on right now."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f'not within {timeout} s: {what}')
        time.sleep(0.05)


class Stack:
    """Receiver + station simulator + gateway on loopback, in a temporary data folder."""

    def __init__(self, bin_dir, database=None, timeout=30):
        self.bin_dir = bin_dir
        self.database = database  # a Portiva.db to start the receiver with (e.g. 65,535 units)
        self.timeout = timeout
        self.programs = []
        self.folder = tempfile.TemporaryDirectory(prefix='portiva-web-')
        self.data = self.folder.name
        self.url = None
        self.panel_port = None

    def bin(self, name):
        return os.path.join(self.bin_dir, name)

    def start_program(self, args, name=None):
        program = Program(args, name)
        self.programs.append(program)
        return program

    def receiver_log(self):
        folder = os.path.join(self.data, 'Log', 'All msg')
        text = ''
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                text += f.read()
        return text

    def start(self):
        self.station = self.start_program([self.bin('portiva-stationsim'), '--tcp', '0', '--protocol', 'cid'])
        station_port = self.station.wait_for(r'listening on port (\d+)', self.timeout).group(1)
        web_api_port = free_port()
        with open(os.path.join(self.data, 'appSettings.ini'), 'w') as f:
            f.write('[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\n'
                    f'MsPort={station_port}\nMsProtocol=AdemcoCid\n'
                    '[ReceiverSettings]\nTcpUdpSrvPort=0\n'
                    f'[ViewerSettings]\nViewerListenPort=0\nWebViewerPort={web_api_port}\nUseWebApiAuth=1\n')
        # Passwords in plain text still log in; the receiver hashes them when it saves the file.
        with open(os.path.join(self.data, 'viewerUsers.ini'), 'w') as f:
            f.write(f'{USER}={PASSWORD}\n{GATEWAY_USER}={GATEWAY_PASSWORD}\n')
        password_file = os.path.join(self.data, 'gateway-password')
        with open(password_file, 'w') as f:
            f.write(GATEWAY_PASSWORD + '\n')
        os.chmod(password_file, 0o600)
        if self.database:
            shutil.copyfile(self.database, os.path.join(self.data, 'Portiva.db'))
        self.receiver = self.start_program([self.bin('portiva'), '--headless', '--data-dir', self.data])
        activated = f'WebAPI Listen Port {web_api_port} activated.'
        log = wait_until(lambda: (lambda t: t if activated in t and 'Server Listen TCP Port' in t else None)(self.receiver_log()),
                         self.timeout, 'the receiver opens its ports')
        self.panel_port = int(re.search(r'Server Listen TCP Port (\d+)', log).group(1))
        self.gateway = self.start_program([self.bin('portiva-web'), '--receiver', f'127.0.0.1:{web_api_port}',
                                           '--listen', '127.0.0.1:0', '--login', GATEWAY_USER,
                                           '--password-file', password_file])
        self.url = self.gateway.wait_for(r'Listening on (http\S+)', self.timeout).group(1).rstrip('/')
        wait_until(self.healthy, self.timeout, "the gateway's link to the receiver (/healthz)")
        return self

    def healthy(self):
        try:
            with urllib.request.urlopen(self.url + '/healthz', timeout=5) as answer:
                return answer.status == 200
        except (urllib.error.URLError, OSError):
            return False

    def unit(self, *args):
        """A unit simulator against the receiver's panel port (TCP unless args say otherwise)."""
        transport = [] if '--udp' in args else ['--tcp']
        return self.start_program([self.bin('portiva-unitsim'), '--port', str(self.panel_port), *transport, *args],
                                  'portiva-unitsim')

    def stop(self):
        for program in reversed(self.programs):
            program.stop()
        self.programs.clear()
        self.folder.cleanup()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def browser(width=1400, height=860):
    """Headless Chromium from Debian's packages. Fails (does not skip) when they are missing."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    for path in ('/usr/bin/chromium', '/usr/bin/chromedriver'):
        if not os.path.exists(path):
            raise AssertionError(f'{path} is missing: tools/setup installs chromium and chromium-driver')
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless=new', '--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu',
                     f'--window-size={width},{height}', '--lang=en-US'):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def log_in(driver, url, user=USER, password=PASSWORD, timeout=20):
    """Opens the console and logs in with the keyboard (Enter submits the form)."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support import expected_conditions as ec
    from selenium.webdriver.support.ui import WebDriverWait

    driver.get(url + '/')
    wait = WebDriverWait(driver, timeout)
    wait.until(ec.visibility_of_element_located((By.ID, 'login-user')))
    name = driver.find_element(By.ID, 'login-user')
    name.clear()
    name.send_keys(user)
    field = driver.find_element(By.ID, 'login-password')
    field.clear()
    field.send_keys(password, Keys.ENTER)
