// The tray on Linux: a StatusNotifierItem (the protocol KDE, XFCE's panel
// and GNOME's AppIndicator extension show) with its menu as a
// com.canonical.dbusmenu object, and notifications through
// org.freedesktop.Notifications, all on the user's session bus.
//
// One thread owns the bus connection (sd-bus is not thread-safe): it waits
// in poll() on the bus and an eventfd that the main thread signals when it
// has a new view or notification, and ends on a stop. Every call it makes
// is asynchronous with a bounded time-out, and a bus that does not even
// finish its handshake is given up after kRegisterTime, so neither
// start-up nor shutdown waits on the desktop.
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>

#include "desktop/tray.h"

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemIface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuIface = "com.canonical.dbusmenu";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// Each call's time-out, and how long the first registration may take from
// the connection on (the bus's own handshake included).
constexpr std::uint64_t kCallTimeUs = 3'000'000;
constexpr auto kRegisterTime = std::chrono::seconds(3);
constexpr int kPixmapSize = 22;  // the panel's usual icon size, in pixels

// Freedesktop icon names (in Breeze and Adwaita) for each look.
const char* icon_name(TrayLook look) {
  switch (look) {
    case TrayLook::Off:
      return "microphone-sensitivity-muted";
    case TrayLook::Asleep:
      return "microphone-sensitivity-low";
    case TrayLook::Awake:
      return "microphone-sensitivity-high";
    case TrayLook::Recognising:
      return "audio-input-microphone";
  }
  return "audio-input-microphone";
}

// For a panel whose icon theme lacks the names: a dot of the look's colour,
// ARGB32 in network byte order as the protocol wants.
std::vector<std::uint8_t> icon_pixels(TrayLook look) {
  struct Rgb {
    std::uint8_t r, g, b;
  };
  const Rgb rgb = look == TrayLook::Off      ? Rgb{128, 128, 128}
                  : look == TrayLook::Asleep ? Rgb{70, 110, 200}
                  : look == TrayLook::Awake  ? Rgb{40, 190, 80}
                                             : Rgb{240, 160, 30};
  std::vector<std::uint8_t> px(kPixmapSize * kPixmapSize * 4, 0);
  const double c = (kPixmapSize - 1) / 2.0, radius = kPixmapSize / 2.0 - 2;
  for (int y = 0; y < kPixmapSize; ++y)
    for (int x = 0; x < kPixmapSize; ++x) {
      const double d = std::hypot(x - c, y - c);
      const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);  // a soft edge
      std::uint8_t* p = &px[(y * kPixmapSize + x) * 4];
      p[0] = std::uint8_t(255 * cover);
      p[1] = rgb.r;
      p[2] = rgb.g;
      p[3] = rgb.b;
    }
  return px;
}

struct Notice {
  std::string summary, body;
};

struct SniTray {
  TraySetup setup;

  // Shared with the main thread, under `mu`.
  std::mutex mu;
  TrayView wanted;                // what the main thread last asked to show
  bool view_changed = false;      // `wanted` differs from what the bus was told
  std::optional<Notice> pending;  // the newest notification not yet sent
  int wake_fd = -1;               // eventfd: the main thread's news, or a stop

  TrayEventQueue events;  // for next_event, locked on its own

  // The bus thread's own.
  sd_bus* bus = nullptr;
  std::string name;  // our well-known name on the bus
  TrayView shown;    // what the properties answer
  std::uint32_t menu_revision = 1;
  bool registered = false, register_answered = false, note_sent = false;
  bool notice_in_flight = false;
  std::uint32_t last_notice = 0;  // the id the service gave the last one: the next replaces it
  sd_bus_slot* register_call = nullptr;

  std::jthread thread;

  ~SniTray() {
    thread = {};  // stops and joins before the descriptors go
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void poke() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd, &one, sizeof one);
  }

  void post(TrayEvent e) {
    if (events.post(std::move(e)) && setup.wake) setup.wake();
  }

  // The one line at start-up that says why there is no icon (and, when
  // the bus itself is missing, no notifications either).
  void note_once(const std::string& why, bool no_bus = false) {
    if (note_sent) return;
    note_sent = true;
    const char* missing =
        no_bus && setup.notifications ? "no tray icon and no notifications" : "no tray icon";
    post({std::nullopt, "Tray: " + why + ", so " + missing});
  }

  void run(std::stop_token stop);
  void start_registration();
  void send_view();
  void send_notice();
};

SniTray& self(void* data) { return *static_cast<SniTray*>(data); }

// --- the item's properties and methods -------------------------------------

int get_string(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
               void* data, sd_bus_error*) {
  SniTray& t = self(data);
  const std::string p = property;
  const char* value = p == "Category"   ? "ApplicationStatus"
                      : p == "Id"       ? "meru"
                      : p == "Title"    ? t.setup.title.c_str()
                      : p == "Status"   ? "Active"
                      : p == "IconName" ? icon_name(t.shown.look)
                                        : "";  // IconThemePath, OverlayIconName, AttentionIconName
  return sd_bus_message_append(reply, "s", value);
}

int append_pixmaps(sd_bus_message* m, TrayLook look) {
  const std::vector<std::uint8_t> px = icon_pixels(look);
  int r = sd_bus_message_open_container(m, 'a', "(iiay)");
  if (r >= 0) r = sd_bus_message_open_container(m, 'r', "iiay");
  if (r >= 0) r = sd_bus_message_append(m, "ii", kPixmapSize, kPixmapSize);
  if (r >= 0) r = sd_bus_message_append_array(m, 'y', px.data(), px.size());
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

int get_pixmap(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
               sd_bus_error*) {
  return append_pixmaps(reply, self(data).shown.look);
}

int get_no_pixmap(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  return sd_bus_message_append(reply, "a(iiay)", 0);
}

int get_tooltip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
                sd_bus_error*) {
  SniTray& t = self(data);
  int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
  if (r >= 0) r = sd_bus_message_append(reply, "s", icon_name(t.shown.look));
  if (r >= 0) r = sd_bus_message_append(reply, "a(iiay)", 0);
  if (r >= 0)
    r = sd_bus_message_append(reply, "ss", t.setup.title.c_str(), t.shown.tooltip.c_str());
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

int get_menu_path(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  return sd_bus_message_append(reply, "o", kMenuPath);
}

int get_false(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
              sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 0);
}

int get_zero(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  return sd_bus_message_append(reply, "i", 0);
}

// A click on the icon opens the window; a middle click listens at once.
int item_activate(sd_bus_message* m, void* data, sd_bus_error*) {
  self(data).post({TrayAction::OpenWindow, ""});
  return sd_bus_reply_method_return(m, "");
}

int item_secondary(sd_bus_message* m, void* data, sd_bus_error*) {
  self(data).post({TrayAction::ListenNow, ""});
  return sd_bus_reply_method_return(m, "");
}

int item_ignore(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", get_zero, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "s", get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", get_string, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", get_pixmap, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", get_no_pixmap, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", get_no_pixmap, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", get_tooltip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", get_menu_path, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", item_activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", item_secondary, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", item_ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", item_ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

// --- the menu (com.canonical.dbusmenu) -------------------------------------
// Entry i of the setup is item i + 1; item 0 is the root.

int append_item_properties(sd_bus_message* m, const SniTray& t, int id) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (id == 0) {
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "children-display", "s", "submenu");
  } else {
    const TrayEntry& e = t.setup.menu[std::size_t(id - 1)];
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "label", "s", e.label.c_str());
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "enabled", "b", 1);
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "visible", "b", 1);
    if (e.check) {
      if (r >= 0) r = sd_bus_message_append(m, "{sv}", "toggle-type", "s", "checkmark");
      if (r >= 0)
        r = sd_bus_message_append(m, "{sv}", "toggle-state", "i", t.shown.hands_free ? 1 : 0);
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

bool known_item(const SniTray& t, int id) { return id >= 0 && id <= int(t.setup.menu.size()); }

// (ia{sv}av): the item, and for the root its entries.
int append_layout(sd_bus_message* m, const SniTray& t, int id) {
  int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
  if (r >= 0) r = sd_bus_message_append(m, "i", id);
  if (r >= 0) r = append_item_properties(m, t, id);
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
  for (int child = 1; id == 0 && r >= 0 && child <= int(t.setup.menu.size()); ++child) {
    r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
    if (r >= 0) r = append_layout(m, t, child);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

int unknown_item(sd_bus_error* e) {
  return sd_bus_error_set(e, "com.canonical.dbusmenu.Error.UnknownId", "no such menu item");
}

int menu_get_layout(sd_bus_message* m, void* data, sd_bus_error* e) {
  SniTray& t = self(data);
  int parent = 0;
  if (int r = sd_bus_message_read(m, "i", &parent); r < 0) return r;
  if (!known_item(t, parent)) return unknown_item(e);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_append(reply, "u", t.menu_revision);
  if (r >= 0) r = append_layout(reply, t, parent);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int menu_group_properties(sd_bus_message* m, void* data, sd_bus_error*) {
  SniTray& t = self(data);
  std::vector<int> ids;
  int r = sd_bus_message_enter_container(m, 'a', "i");
  int id = 0;
  while (r >= 0 && (r = sd_bus_message_read(m, "i", &id)) > 0) ids.push_back(id);
  if (r < 0) return r;
  if (ids.empty())  // an empty list asks for every item
    for (int i = 0; i <= int(t.setup.menu.size()); ++i) ids.push_back(i);
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
  for (int i : ids) {
    if (r < 0 || !known_item(t, i)) continue;
    r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
    if (r >= 0) r = sd_bus_message_append(reply, "i", i);
    if (r >= 0) r = append_item_properties(reply, t, i);
    if (r >= 0) r = sd_bus_message_close_container(reply);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// A click on an entry: its action, for the main loop.
void clicked(SniTray& t, int id, const char* event) {
  if (id < 1 || id > int(t.setup.menu.size()) || std::strcmp(event, "clicked") != 0) return;
  t.post({t.setup.menu[std::size_t(id - 1)].action, ""});
}

int menu_event(sd_bus_message* m, void* data, sd_bus_error* e) {
  SniTray& t = self(data);
  int id = 0;
  const char* event = nullptr;
  if (int r = sd_bus_message_read(m, "is", &id, &event); r < 0) return r;
  if (!known_item(t, id)) return unknown_item(e);
  clicked(t, id, event ? event : "");
  return sd_bus_reply_method_return(m, "");
}

int menu_event_group(sd_bus_message* m, void* data, sd_bus_error*) {
  SniTray& t = self(data);
  std::vector<int> unknown;
  int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
    int id = 0;
    const char* event = nullptr;
    r = sd_bus_message_read(m, "is", &id, &event);
    if (r >= 0) r = sd_bus_message_skip(m, "vu");
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r < 0) break;
    if (known_item(t, id))
      clicked(t, id, event ? event : "");
    else
      unknown.push_back(id);
  }
  if (r < 0) return r;
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * 4);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int menu_about_to_show(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "b", 0);
}

int menu_about_to_show_group(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "aiai", 0, 0);
}

int menu_get_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                     sd_bus_error*) {
  return sd_bus_message_append(reply, "u", 3);
}

int menu_get_string(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                    void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", std::strcmp(property, "Status") == 0 ? "normal" : "ltr");
}

int menu_get_theme_path(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                        void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "as", 0);
}

const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", menu_get_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", menu_get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", menu_get_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", menu_get_theme_path, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", menu_get_layout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", menu_group_properties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", menu_event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", menu_event_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", menu_about_to_show, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", menu_about_to_show_group,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

// --- registration and the loop ---------------------------------------------

int on_registered(sd_bus_message* m, void* data, sd_bus_error*) {
  SniTray& t = self(data);
  t.register_call = sd_bus_slot_unref(t.register_call);
  t.register_answered = true;
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    t.registered = false;
    const bool absent = sd_bus_error_has_name(e, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                        sd_bus_error_has_name(e, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    t.note_once(absent ? "no StatusNotifierWatcher on the session bus"
                       : std::string("the StatusNotifierWatcher refused the icon (") +
                             (e->message ? e->message : e->name) + ")");
    return 0;
  }
  t.registered = true;
  return 0;
}

// A watcher that starts (or starts again: the panel restarted) after us
// gets the icon too.
int on_watcher_owner(sd_bus_message* m, void* data, sd_bus_error*) {
  SniTray& t = self(data);
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0) return 0;
  if (after && *after) t.start_registration();
  return 0;
}

void SniTray::start_registration() {
  register_call = sd_bus_slot_unref(register_call);
  const int r = sd_bus_call_method_async(bus, &register_call, kWatcher, kWatcherPath, kWatcher,
                                         "RegisterStatusNotifierItem", on_registered, this, "s",
                                         name.c_str());
  if (r < 0) note_once(std::string("the session bus took no call (") + std::strerror(-r) + ")");
}

void SniTray::send_view() {
  TrayView v;
  {
    std::lock_guard lock(mu);
    if (!view_changed) return;
    view_changed = false;
    v = wanted;
  }
  const TrayView before = shown;
  shown = v;
  if (before.look != v.look) sd_bus_emit_signal(bus, kItemPath, kItemIface, "NewIcon", "");
  if (before.look != v.look || before.tooltip != v.tooltip)
    sd_bus_emit_signal(bus, kItemPath, kItemIface, "NewToolTip", "");
  if (before.hands_free != v.hands_free)
    sd_bus_emit_signal(bus, kMenuPath, kMenuIface, "LayoutUpdated", "ui", ++menu_revision, 0);
}

int on_notified(sd_bus_message* m, void* data, sd_bus_error*) {
  SniTray& t = self(data);
  t.notice_in_flight = false;
  std::uint32_t id = 0;
  // No service, or one that failed: the next one starts afresh.
  t.last_notice =
      (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "u", &id) >= 0) ? id
                                                                                             : 0;
  t.send_notice();  // one that waited for this answer
  return 0;
}

// One call at a time: the next one must know the id to replace.
void SniTray::send_notice() {
  if (notice_in_flight) return;
  Notice n;
  {
    std::lock_guard lock(mu);
    if (!pending) return;
    n = std::move(*pending);
    pending.reset();
  }
  const int r = sd_bus_call_method_async(
      bus, nullptr, kNotifications, kNotificationsPath, kNotifications, "Notify", on_notified, this,
      "susssasa{sv}i", "MERU", last_notice, "audio-input-microphone", n.summary.c_str(),
      n.body.c_str(), 0, 0, -1);
  notice_in_flight = r >= 0;
}

void SniTray::run(std::stop_token stop) {
  if (!setup.no_bus.empty()) return note_once(setup.no_bus, true);
  if (int r = sd_bus_open_user(&bus); r < 0) {
    bus = nullptr;
    note_once(std::string("no session bus (") + std::strerror(-r) + ")", true);
    return;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeUs);
  name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  int r = sd_bus_add_object_vtable(bus, nullptr, kItemPath, kItemIface, kItemVtable, this);
  if (r >= 0) r = sd_bus_add_object_vtable(bus, nullptr, kMenuPath, kMenuIface, kMenuVtable, this);
  if (r >= 0)
    r = sd_bus_add_match_async(bus, nullptr,
                               "type='signal',sender='org.freedesktop.DBus',"
                               "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                               on_watcher_owner, nullptr, this);
  if (r >= 0) r = sd_bus_request_name_async(bus, nullptr, name.c_str(), 0, nullptr, nullptr);
  if (r < 0) {
    note_once(std::string("the session bus took no item (") + std::strerror(-r) + ")");
  } else {
    start_registration();
  }
  const auto give_up = std::chrono::steady_clock::now() + kRegisterTime;
  while (!stop.stop_requested()) {
    send_view();
    send_notice();
    while ((r = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (r < 0) break;  // the bus went away: the icon with it
    int wait_ms = -1;
    if (std::uint64_t until = 0; sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const std::uint64_t now_us = std::uint64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
      wait_ms = until > now_us ? int((until - now_us + 999) / 1000) : 0;
    }
    if (!register_answered && !note_sent) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        note_once("the session bus did not answer within 3 s", true);
      } else if (wait_ms < 0 || left.count() < wait_ms) {
        wait_ms = int(left.count());
      }
    }
    pollfd p[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}, {wake_fd, POLLIN, 0}};
    if (::poll(p, 2, wait_ms) < 0 && errno != EINTR) break;
    if (p[1].revents & POLLIN) {
      std::uint64_t n = 0;
      [[maybe_unused]] ssize_t got = ::read(wake_fd, &n, sizeof n);
    }
  }
  register_call = sd_bus_slot_unref(register_call);
  // No flush: a bus that stopped reading must not hold shutdown up; the
  // icon goes with the connection.
  sd_bus_close(bus);
  bus = sd_bus_unref(bus);
}

}  // namespace

Tray tray_open(const TraySetup& setup) {
  auto t = std::make_shared<SniTray>();
  t->setup = setup;
  t->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (t->wake_fd < 0) return {};
  SniTray* raw = t.get();
  t->thread = std::jthread([raw](std::stop_token stop) {
    std::stop_callback wake(stop, [raw] { raw->poke(); });
    raw->run(stop);
  });
  Tray tray;
  tray.show = [raw](const TrayView& v) {
    {
      std::lock_guard lock(raw->mu);
      if (raw->wanted == v) return;
      raw->wanted = v;
      raw->view_changed = true;
    }
    raw->poke();
  };
  tray.notify = [raw](const std::string& summary, const std::string& body) {
    if (!raw->setup.notifications) return;
    {
      std::lock_guard lock(raw->mu);
      raw->pending = Notice{summary, body};
    }
    raw->poke();
  };
  tray.next_event = [raw] { return raw->events.next(); };
  tray.backend = t;
  return tray;
}
