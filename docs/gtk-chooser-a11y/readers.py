#!/usr/bin/python3
"""The two readers: `walk` reads every node of chooser_min's windows once
while its chooser is open; `items` asks its bridge for the whole cache
(Cache.GetItems, as a client does when it first meets an application) and
prints how many items have no state set at all."""
import sys, time, warnings, gi
warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, Gio, GLib

APP = 'chooser_min'

def walk():
    def nodes(obj, out, depth=0):
        if obj is None or depth > 30:
            return
        out.append(obj)
        for i in range(obj.get_child_count()):
            nodes(obj.get_child_at_index(i), out, depth + 1)
    for _ in range(100):
        desktop = Atspi.get_desktop(0)
        for a in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(a)
            if app is not None and app.get_name() == APP:
                seen = []
                nodes(app, seen)
                if any(o.get_role_name() == 'file chooser' for o in seen):
                    for o in seen:
                        o.get_state_set()
                    print('walked', len(seen), 'nodes with the chooser open')
                    return
        time.sleep(0.1)
    sys.exit('no chooser seen')

def items():
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', None,
                                GLib.VariantType('(s)'), 0, -1).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    for name in bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                              'ListNames', None, None, 0, -1).unpack()[0]:
        if not name.startswith(':'):
            continue
        try:
            root = bus.call_sync(name, '/org/a11y/atspi/accessible/root', 'org.freedesktop.DBus.Properties', 'Get',
                                 GLib.Variant('(ss)', ('org.a11y.atspi.Accessible', 'Name')), None, 0, 3000)
        except GLib.Error:
            continue
        if root.unpack()[0] != APP:
            continue
        got = bus.call_sync(name, '/org/a11y/atspi/cache', 'org.a11y.atspi.Cache', 'GetItems', None, None, 0,
                            10000).unpack()[0]
        stateless = [i for i in got if i[9] == [0, 0] and i[7] != 75]  # 75: the application itself
        print(len(got), 'cached items,', len(stateless), 'without a state set')

{'walk': walk, 'items': items}[sys.argv[1]]()
