#!/usr/bin/env python3
"""The options dialog of corvane-qt, opened from Settings > Options... and read through its widget report: it opens on
the first of its five tabs and switches by their mnemonics; ticking the default proxy shows the passing restart
warning, which clears ten seconds later; a DNS name as proxy address turns the field red, disables OK and shows the
red "The supplied proxy address is invalid.", as an empty or 0 port does, while numeric addresses pass; Cancel stores
nothing. "Start Corvane on system login" with OK writes the regtest autostart entry under XDG_CONFIG_HOME, unticking
it removes the entry. The overridden-options line lists what corvane.conf and the command line fix ("-dbcache=100 "
for -dbcache=100 alone). Reset asks first (Cancel changes nothing); Yes clears the stored settings, removes the
autostart entry and ends the program with status 0."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import SETTINGS_FILE, GuiTestFramework, read_settings, window_title_regex  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

TITLE = "Corvane - Wallet [regtest]"
DIALOG = window_title_regex("Options")
REPORT = "OptionsDialog"
RED = "QLabel { color: red; }"
INVALID_FIELD = "background:#FF8080"
PROXY_INVALID = "The supplied proxy address is invalid."
RESTART_WARNING = "This change would require a client restart."
# A Qt timer may fire up to 5% early.
WARNING_MIN_SECONDS = 9.4
# One widget of each tab, in tab order, with the mnemonic that selects the tab.
TABS = [("m", "corvaneAtStartup"), ("a", "coinControlFeatures"), ("n", "connectSocks"), ("w", "hideTrayIcon"),
        ("d", "thirdPartyTxUrls")]
# The options the options model feeds to the node, by their stored keys; Reset leaves none of them.
OPTION_KEYS = ["fHideTrayIcon", "fMinimizeToTray", "fMinimizeOnClose", "nDisplayUnit", "strThirdPartyTxUrls",
               "fCoinControlFeatures", "nDatabaseCache", "nThreadsScriptVerif", "bSpendZeroConfChange", "fUseUPnP",
               "fListen", "fUseProxy", "addrProxy", "fUseSeparateProxyTor", "addrSeparateProxyTor", "language"]


def centre(widget):
    x, y, w, h = widget["rect"]
    return x + w // 2, y + h // 2


def indicator(check_box):
    """Where a click ticks a check box: on its box, at the left."""
    x, y, w, h = check_box["rect"]
    return x + min(10, w // 2), y + h // 2


class GuiOptionsTest(GuiTestFramework):
    def run_gui_test(self, session):
        self.session = session
        self.settings_path = os.path.join(session.env["XDG_CONFIG_HOME"], SETTINGS_FILE)
        self.autostart_path = os.path.join(session.env["XDG_CONFIG_HOME"], "autostart", "corvane-regtest.desktop")
        gui = session.add_node()
        gui.enable_widget_report()
        self.check_dialog(gui)
        self.check_reset(gui)

    def start(self, gui, args):
        gui.start(args)
        main = self.session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        # The options action does nothing until the client model is set, which the first tip shows.
        gui.wait_for_widgets(lambda w: "Processed 0 block(s)" in w["blocks"]["toolTip"], "the client model")
        return main

    def open_options(self, gui, main):
        """Settings > Options...; returns the dialog's window once its report shows the Main tab."""
        if os.path.exists(gui.widget_report_path(REPORT)):
            os.remove(gui.widget_report_path(REPORT))
        self.session.key(main, "alt+s")
        self.session.run_tool(["xdotool", "key", "o"])
        dialog = self.session.wait_for_window(DIALOG, process=gui.process)
        self.wait(gui, lambda w: w["corvaneAtStartup"]["visible"], "the dialog on its Main tab")
        return dialog

    @staticmethod
    def wait(gui, predicate, what, timeout=60):
        return gui.wait_for_widgets(predicate, what, timeout=timeout, window=REPORT)

    def type_into(self, gui, name, text):
        """Replaces the field's text by typing, as a user would."""
        widgets = gui.widget_report(REPORT)["widgets"]
        self.session.click_at(*centre(widgets[name]))
        self.session.run_tool(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"])
        if text:
            self.session.type_text(text)

    def close_options(self, gui, dialog, button):
        """Closes the dialog with "okButton" (by its mnemonic) or "cancelButton" (by a click: Escape in a field the
        dialog maps to a setting only takes back that field's edit)."""
        if button == "okButton":
            self.session.key(dialog, "alt+o")
        else:
            self.session.click_at(*centre(gui.widget_report(REPORT)["widgets"][button]))
        self.session.wait_for_no_window(DIALOG)

    def check_dialog(self, gui):
        session = self.session
        main = self.start(gui, ["-server=1"])
        dialog = self.open_options(gui, main)
        widgets = gui.widget_report(REPORT)["widgets"]
        # The test node's corvane.conf fixes these two against the stored settings.
        assert_equal(widgets["overriddenByCommandLineLabel"]["text"], "-upnp=0 -listen=1 ",
                     "the overridden options of corvane.conf")
        assert_equal(widgets["statusLabel"]["text"], "", "the status line at start")
        assert_true(widgets["okButton"]["enabled"], "OK with both proxies off")

        # Each tab by its mnemonic, with the Main tab again at the end.
        for key, shown in TABS[1:] + TABS[:1]:
            session.key(dialog, "alt+" + key)
            widgets = self.wait(gui, lambda w: w[shown]["visible"], "the tab of %s" % shown)
            assert_equal([name for _, name in TABS if widgets[name]["visible"]], [shown], "widgets shown on one tab")
            session.screenshot("tab-%s.png" % shown)

        # Ticking the default proxy is a change for the next start: the passing warning, gone after ten seconds.
        session.key(dialog, "alt+n")
        widgets = self.wait(gui, lambda w: w["connectSocks"]["visible"], "the Network tab")
        clicked = time.time()
        self.session.click_at(*indicator(widgets["connectSocks"]))
        widgets = self.wait(gui, lambda w: w["statusLabel"]["text"] == RESTART_WARNING, "the restart warning")
        assert_equal(widgets["statusLabel"]["styleSheet"], RED, "the warning's colour")
        assert_true(widgets["connectSocks"]["checked"] and widgets["proxyIp"]["enabled"], "the default proxy on")
        assert_equal((widgets["proxyIp"]["text"], widgets["proxyPort"]["text"]), ("127.0.0.1", "9050"),
                     "the stored default proxy")
        session.screenshot("restart-warning.png")
        self.wait(gui, lambda w: w["statusLabel"]["text"] == "", "the warning cleared", timeout=40)
        assert_true(time.time() - clicked >= WARNING_MIN_SECONDS, "the warning stood for ten seconds")

        # A name would need a lookup, which the proxy fields never make.
        self.type_into(gui, "proxyIp", "proxy.example.com")
        session.key(dialog, "Tab")
        widgets = self.wait(gui, lambda w: w["statusLabel"]["text"] == PROXY_INVALID, "a DNS name refused")
        assert_equal(widgets["proxyIp"]["styleSheet"], INVALID_FIELD, "the field of a DNS name")
        assert_equal(widgets["statusLabel"]["styleSheet"], RED, "the colour of the proxy message")
        assert_true(not widgets["okButton"]["enabled"], "OK with a DNS name")
        session.screenshot("proxy-name.png")
        for address in ("::1", "127.0.0.1"):
            self.type_into(gui, "proxyIp", address)
            session.key(dialog, "Tab")
            widgets = self.wait(gui, lambda w: w["okButton"]["enabled"], "%s accepted" % address)
            assert_equal((widgets["statusLabel"]["text"], widgets["proxyIp"]["styleSheet"]), ("", ""),
                         "the message and the field with %s" % address)
        for port in ("", "0"):
            self.type_into(gui, "proxyPort", port)
            widgets = self.wait(gui, lambda w: w["proxyPort"]["text"] == port and w["statusLabel"]["text"],
                                "port %r refused" % port)
            assert_equal((widgets["statusLabel"]["text"], widgets["statusLabel"]["styleSheet"]), (PROXY_INVALID, RED),
                         "the message of port %r" % port)
            assert_true(not widgets["okButton"]["enabled"], "OK with port %r" % port)
        session.screenshot("proxy-port.png")
        self.type_into(gui, "proxyPort", "9050")
        self.wait(gui, lambda w: w["okButton"]["enabled"] and w["statusLabel"]["text"] == "", "port 9050 accepted")
        before = read_settings(self.settings_path)
        self.close_options(gui, dialog, "cancelButton")
        assert_equal(read_settings(self.settings_path), before, "the settings after Cancel")
        assert_equal(before["fUseProxy"], "false", "the stored proxy flag")

        # Start on login: the entry of the running program for regtest, and none once unticked.
        for tick in (True, False):
            dialog = self.open_options(gui, main)
            self.wait(gui, lambda w: w["corvaneAtStartup"]["checked"] != tick, "the start-on-login box as stored")
            session.key(dialog, "alt+s")
            self.wait(gui, lambda w: w["corvaneAtStartup"]["checked"] == tick, "start on login ticked %s" % tick)
            self.close_options(gui, dialog, "okButton")
            wait_until(lambda: os.path.exists(self.autostart_path) == tick, timeout=30,
                       what="the autostart entry %s" % ("written" if tick else "removed"))
            if tick:
                self.check_autostart_entry(gui)
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")

    def check_autostart_entry(self, gui):
        with open(self.autostart_path) as f:
            content = f.read()
        binary = os.path.realpath(gui.binary)
        assert_equal(content.split("\n"), ["[Desktop Entry]", "Type=Application", "Name=Corvane (regtest)",
                                           "Exec=\"%s\" -min -testnet=0 -regtest=1" % binary, "Terminal=false",
                                           "Hidden=false", ""], "the autostart entry")

    def check_reset(self, gui):
        session = self.session
        # Without corvane.conf's -upnp, -listen and -bind (which implies -listen) only the command line's option is
        # overridden; the stored settings keep the port mapping and the listening socket off instead (the first
        # run wrote the store edited here).
        stored = read_settings(self.settings_path)
        assert_true("nDatabaseCache" in stored, "the first run's settings in %s" % self.settings_path)
        with open(self.settings_path) as f:
            text = f.read()
        with open(self.settings_path, "w") as f:
            f.write(text.replace("fUseUPnP=true", "fUseUPnP=false").replace("fListen=true", "fListen=false"))
        stored = read_settings(self.settings_path)
        assert_equal((stored["fUseUPnP"], stored["fListen"]), ("false", "false"), "the node's sockets stored off")
        conf_path = os.path.join(gui.datadir, "corvane.conf")
        with open(conf_path) as f:
            conf = [line for line in f if line.strip() not in ("upnp=0", "listen=1", "bind=127.0.0.1")]
        with open(conf_path, "w") as f:
            f.writelines(conf)

        main = self.start(gui, ["-server=1", "-dbcache=100"])
        dialog = self.open_options(gui, main)
        widgets = gui.widget_report(REPORT)["widgets"]
        assert_equal(widgets["overriddenByCommandLineLabel"]["text"], "-dbcache=100 ", "the overridden options")
        session.key(dialog, "alt+s")
        self.wait(gui, lambda w: w["corvaneAtStartup"]["checked"], "start on login ticked")
        self.close_options(gui, dialog, "okButton")
        wait_until(lambda: os.path.exists(self.autostart_path), timeout=30, what="the autostart entry")

        dialog = self.open_options(gui, main)
        stored = read_settings(self.settings_path)
        session.key(dialog, "alt+r")
        question = session.wait_for_window(window_title_regex("Confirm options reset"), process=gui.process)
        session.screenshot("reset-question.png")
        session.key(question, "Escape")
        session.wait_for_no_window(window_title_regex("Confirm options reset"))
        assert_true(gui.process.poll() is None and session.search_windows(DIALOG), "the program after Cancel")
        assert_equal(read_settings(self.settings_path), stored, "the settings after Cancel")
        assert_true(os.path.exists(self.autostart_path), "the autostart entry after Cancel")

        session.key(dialog, "alt+r")
        question = session.wait_for_window(window_title_regex("Confirm options reset"), process=gui.process)
        session.key(question, "alt+y")
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status after Reset")
        cleared = read_settings(self.settings_path)
        assert_equal([key for key in OPTION_KEYS if key in cleared], [], "stored options after Reset")
        assert_equal(cleared.get("fReset"), "true", "the reset mark for the next start")
        assert_equal(cleared.get("strDataDir"), stored["strDataDir"], "the data directory kept")
        assert_true(not os.path.exists(self.autostart_path), "the autostart entry after Reset")


if __name__ == "__main__":
    GuiOptionsTest().main()
