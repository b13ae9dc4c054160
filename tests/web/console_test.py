"""The web console in headless Chromium against the real programs: a receiver with units from the
unit simulator, a station simulator and portiva-web, all on loopback.

Usage: console_test.py --bin-dir BUILD/bin [unittest arguments]
"""

import argparse
import sys
import unittest
import urllib.request

import harness
from prometheus_client.parser import text_string_to_metric_families
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import Select, WebDriverWait

BIN_DIR = None
WAIT = 20  # seconds for anything to show; generous for sanitizer builds on a shared machine

# The units of the table: number, account, transport. A unit's account comes with its events.
COMMAND_UNIT = '00A1'  # stays connected over TCP and answers commands; its active SIM is the first
UNITS = [('0x0002', 'C0DE', '--udp'), ('0x0B07', '1111', '--udp')]


def css(selector):
    return (By.CSS_SELECTOR, selector)


class WebConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stack = harness.Stack(BIN_DIR, timeout=WAIT)
        cls.browsers = []
        try:
            cls.stack.start()
            cls.command_unit = cls.stack.unit('--unit', '0x' + COMMAND_UNIT, '--account', '5A5A', '--frame', 'device-info',
                                              '--frame', 'gsm-info', '--frame', 'lock-status', '--event', '1,130,01,003', '--linger', '600000')
            cls.command_unit.wait_for('lingering', WAIT)
            for number, account, transport in UNITS:
                unit = cls.stack.unit(transport, '--unit', number, '--account', account, '--frame', 'gsm-level',
                                      '--event', '3,130,01,003')
                unit.wait_for('every frame acknowledged', WAIT)
            cls.a = cls.open_browser()
            cls.b = cls.open_browser()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def open_browser(cls):
        driver = harness.browser()
        cls.browsers.append(driver)
        return driver

    @classmethod
    def tearDownClass(cls):
        for driver in cls.browsers:
            driver.quit()
        cls.stack.stop()

    def wait(self, driver=None, timeout=WAIT, ignored_exceptions=None):
        return WebDriverWait(driver or self.a, timeout, ignored_exceptions=ignored_exceptions)

    def logged_in(self, driver):
        """The console of `driver`, logging in first when it shows the login form."""
        if not driver.current_url.startswith(self.stack.url):
            harness.log_in(driver, self.stack.url)
        else:
            # A page just loaded shows neither view until its session check has answered.
            shown = self.wait(driver).until(
                lambda d: d.find_elements(*css('#console-view:not([hidden]), #login-view:not([hidden])')))
            if shown[0].get_attribute('id') == 'login-view':
                harness.log_in(driver, self.stack.url)
        self.wait(driver).until(ec.visibility_of_element_located(css('#console-view')))
        self.wait(driver).until(ec.text_to_be_present_in_element(css('#link-state'), 'onnected'))
        return driver

    def show_tab(self, driver, name):
        driver.find_element(By.ID, f'tab-{name}').click()

    def fresh_devices_tab(self):
        """The devices tab as a new page shows it: unit order, no filter. A reload keeps the session."""
        self.a.refresh()
        self.logged_in(self.a)
        self.show_tab(self.a, 'devices')
        self.wait().until(lambda d: '0B07' in self.shown_units())

    # The table redraws its rows whenever the receiver sends a new table (every few seconds while
    # units report), so rows are read in one script call and acted on by finding them again.
    def shown_units(self, driver=None):
        return (driver or self.a).execute_script(
            "return [...document.querySelectorAll('.row[data-unit]')].map((r) => r.dataset.unit)")

    def cell_texts(self, unit):
        return self.a.execute_script(
            "const r = document.querySelector(`.row[data-unit='${arguments[0]}']`);"
            "return r && [...r.querySelectorAll('.cell')].map((c) => c.textContent)", unit)

    def on_cell(self, unit, column, action):
        """Performs `action(ActionChains, cell element)` on a cell, again if the row was redrawn meanwhile."""
        def attempt(driver):
            cell = driver.find_elements(*css(f'.row[data-unit="{unit}"] .cell'))[column]
            action(ActionChains(driver), cell).perform()
            return True
        self.wait(ignored_exceptions=(StaleElementReferenceException, IndexError)).until(attempt)

    def menu_command(self, unit, name):
        """Opens the row's menu with the right mouse button and chooses the item `name` (its caption)."""
        self.on_cell(unit, 0, lambda chain, cell: chain.context_click(cell))
        item = self.wait().until(ec.element_to_be_clickable(
            (By.XPATH, f'//*[@id="command-menu"]//*[@role="menuitem"][normalize-space()="{name}" or normalize-space()="{name}..."]')))
        item.click()

    def dialog_text(self):
        self.wait().until(ec.visibility_of_element_located(css('#dialog')))
        return self.a.find_element(By.ID, 'dialog-text').text

    def test_login_refuses_a_wrong_password_and_accepts_the_right_one(self):
        driver = self.open_browser()
        harness.log_in(driver, self.stack.url, password='wrong-one')
        self.wait(driver).until(ec.text_to_be_present_in_element(css('#login-error'), 'Wrong login or password'))
        self.assertTrue(driver.find_element(By.ID, 'console-view').get_attribute('hidden'))
        harness.log_in(driver, self.stack.url)
        self.wait(driver).until(ec.text_to_be_present_in_element(css('#session-user'), harness.USER))
        # A reload keeps the session (the cookie), and logging out ends it.
        driver.refresh()
        self.logged_in(driver)
        driver.find_element(By.ID, 'logout').click()
        self.wait(driver).until(ec.visibility_of_element_located(css('#login-form')))
        driver.refresh()
        self.wait(driver).until(ec.visibility_of_element_located(css('#login-form')))

    def test_a_unit_event_reaches_both_sessions_live(self):
        sessions = [self.logged_in(self.a), self.logged_in(self.b)]
        for driver in sessions:
            self.show_tab(driver, 'all')
        received = int(self.a.find_element(By.ID, 'counter-received').text)
        self.stack.unit('--unit', '0x0C11', '--account', '7E57', '--event', '1,602,00,000').wait_for('every frame', WAIT)
        line = '[Unit 0C11] [Account 7E57]'
        for driver in sessions:
            self.wait(driver).until(ec.text_to_be_present_in_element(css('#panel-all'), 'CID=E602-00-000'))
            self.assertIn(line, driver.find_element(By.ID, 'panel-all').text)
        self.wait().until(lambda d: int(d.find_element(By.ID, 'counter-received').text) > received)

    def test_devices_table_shows_sorts_and_filters_the_units(self):
        self.fresh_devices_tab()
        units = ['0002', COMMAND_UNIT, '0B07']
        self.assertEqual([u for u in self.shown_units() if u in units], units)
        self.assertEqual(self.cell_texts('0002')[:2], ['0002', 'C0DE'])
        # The address cell: transport mark, address, port. The active SIM's CCID (column 14) is bold.
        self.assertRegex(self.cell_texts('0002')[2], r'^U127\.0\.0\.1:\d+$')
        bold = self.a.execute_script(
            "return [...document.querySelectorAll(`.row[data-unit='${arguments[0]}'] .cell`)]"
            ".map((c) => c.classList.contains('active-sim'))", COMMAND_UNIT)
        self.assertEqual([column for column, on in enumerate(bold) if on], [14])

        titles = self.a.find_elements(*css('.grid-head .title'))
        self.assertEqual(titles[1].text, 'Account')
        by_account = ['0B07', COMMAND_UNIT, '0002']  # 1111, 5A5A, C0DE
        titles[1].click()
        self.wait().until(lambda d: [u for u in self.shown_units() if u in units] == by_account)
        titles[1].click()
        self.wait().until(lambda d: [u for u in self.shown_units() if u in units] == by_account[::-1])

        box = self.a.find_element(By.ID, 'device-filter')
        box.send_keys('C0DE', Keys.ENTER)
        self.wait().until(lambda d: self.shown_units() == ['0002'])
        self.assertIn('1 of', self.a.find_element(By.ID, 'device-count').text)
        self.assertIn('filter=C0DE', self.a.find_element(By.ID, 'device-export').get_attribute('href'))
        # The filter compares letter case as the windows' viewer does.
        box.clear()
        box.send_keys('c0de', Keys.ENTER)
        self.wait().until(lambda d: self.shown_units() == [])

    def test_keyboard_moves_in_the_table_and_double_click_copies_a_value(self):
        self.fresh_devices_tab()
        self.on_cell('0002', 0, lambda chain, cell: chain.click(cell))
        grid = self.a.find_element(By.ID, 'device-grid')
        grid.send_keys(Keys.ARROW_DOWN)
        self.wait().until(ec.presence_of_element_located(css(f'.row.current[data-unit="{COMMAND_UNIT}"]')))
        grid.send_keys(Keys.ARROW_UP)
        self.wait().until(ec.presence_of_element_located(css('.row.current[data-unit="0002"]')))

        self.on_cell('0002', 1, lambda chain, cell: chain.double_click(cell))
        self.wait().until(ec.visibility_of_element_located(css('#copied-note')))
        box = self.a.find_element(By.ID, 'device-filter')
        box.send_keys(Keys.CONTROL, 'v')
        self.assertEqual(box.get_attribute('value'), 'C0DE')
        self.wait().until(ec.invisibility_of_element_located(css('#copied-note')))

    def test_a_command_from_the_menu_reaches_the_unit_and_its_answer_is_logged(self):
        self.fresh_devices_tab()
        seen = len(self.command_unit.lines)
        self.menu_command(COMMAND_UNIT, 'Get Ping')
        self.command_unit.wait_for(f'for unit {COMMAND_UNIT.lower()}, answering ACK', WAIT, start=seen)
        self.wait().until(ec.text_to_be_present_in_element(css('#status-bar'), 'sent to unit ' + COMMAND_UNIT))
        self.show_tab(self.a, 'cmd')
        self.wait().until(ec.text_to_be_present_in_element(css('#panel-cmd'), f'[Unit {COMMAND_UNIT}] VIEWER Send Cmd <Get Ping>'))

    def test_menu_commands_ask_and_refuse_as_the_windows(self):
        self.fresh_devices_tab()
        # An input box preset to the unit; a unit ID in use is refused with the viewer's text.
        self.menu_command(COMMAND_UNIT, 'Change Unit ID')
        self.wait().until(ec.visibility_of_element_located(css('#dialog-input')))
        field = self.a.find_element(By.ID, 'dialog-input')
        self.assertEqual(field.get_attribute('value'), COMMAND_UNIT)
        field.send_keys(Keys.CONTROL, 'a')
        field.send_keys('0B07', Keys.ENTER)
        self.wait().until(lambda d: 'already exists' in self.dialog_text())
        self.assertIn('Such UnitID 0B07 already exists', self.dialog_text())
        self.a.switch_to.active_element.send_keys(Keys.ENTER)
        self.wait().until(ec.invisibility_of_element_located(css('#dialog')))
        # The simulated unit reported itself unlocked.
        self.menu_command(COMMAND_UNIT, 'Unlock Configuration')
        self.assertEqual(self.dialog_text(), f'Unit {COMMAND_UNIT} is already unlocked.')
        self.a.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.wait().until(ec.invisibility_of_element_located(css('#dialog')))
        # Delete asks first; No (the focused answer) sends nothing and keeps the unit.
        self.menu_command(COMMAND_UNIT, 'Delete')
        self.assertEqual(self.dialog_text(), f'Unit [{COMMAND_UNIT}] - Really Delete?')
        self.a.switch_to.active_element.send_keys(Keys.ENTER)
        self.wait().until(ec.invisibility_of_element_located(css('#dialog')))
        self.assertIn(COMMAND_UNIT, self.shown_units())
        # Escape closes the menu without a command.
        self.on_cell(COMMAND_UNIT, 0, lambda chain, cell: chain.context_click(cell))
        self.wait().until(ec.visibility_of_element_located(css('#command-menu')))
        self.a.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.wait().until(ec.invisibility_of_element_located(css('#command-menu')))

    def test_history_search_finds_the_units_event(self):
        self.logged_in(self.a)
        self.show_tab(self.a, 'history')
        form = self.a.find_element(By.ID, 'history-form')
        form.find_element(By.NAME, 'unit').send_keys(COMMAND_UNIT.lower(), Keys.ENTER)
        rows = self.wait().until(lambda d: d.find_elements(*css('#history-table tbody tr')))
        self.assertEqual(len(rows), 1)
        cells = [c.text for c in rows[0].find_elements(By.TAG_NAME, 'td')]
        self.assertEqual(cells[1:3], [COMMAND_UNIT, '5A5A'])
        self.assertIn('130', cells[3])
        # Nothing of it was refused by the station.
        Select(form.find_element(By.NAME, 'state')).select_by_value('refused')
        form.find_element(By.NAME, 'unit').send_keys(Keys.ENTER)
        self.wait().until(lambda d: d.find_element(By.ID, 'history-status').text.startswith('0 events'))

    def test_metrics_parse_and_health_answers_without_a_session(self):
        def samples():
            with urllib.request.urlopen(self.stack.url + '/metrics', timeout=WAIT) as answer:
                text = answer.read().decode()
            return {s.name: s.value for f in text_string_to_metric_families(text) for s in f.samples}

        # The receiver's figures reach the gateway with its next table and counters.
        now = harness.wait_until(lambda: (lambda m: m if m.get('portiva_units_in_use', 0) >= 1 + len(UNITS) else None)(samples()),
                                 WAIT, 'the units in the metrics')
        self.assertEqual(now.get('portiva_receiver_link_up'), 1, now)
        self.assertGreaterEqual(now.get('portiva_events_received_total', 0), 1, now)
        with urllib.request.urlopen(self.stack.url + '/healthz', timeout=WAIT) as answer:
            self.assertEqual(answer.status, 200)

if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin-dir', required=True)
    args, rest = parser.parse_known_args()
    BIN_DIR = args.bin_dir
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
