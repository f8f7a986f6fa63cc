// A drag source in a process of its own: offers our colour type, with a payload of the size asked
// for, to one window by the X drag-and-drop protocol (version 5), and answers the target's request
// for the data. Exit status: 0 dropped and taken, 1 dropped and refused, 2 refused before the drop
// (the drag left), 3 no answer in time, 4 bad arguments or no display.
//   qv_colr_drag_source <target window> <root x> <root y> <payload bytes>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_connection_t* gConn = nullptr;
xcb_window_t gSource = 0;

// Passing 0 for only-if-exists makes the server create the atom when no client has named it yet,
// so the result does not depend on the target having started first. Each call waits for its reply.
// A missing reply yields XCB_ATOM_NONE, and the reply is ours to free.
xcb_atom_t atom(const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(gConn, xcb_intern_atom(gConn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// The first data word is the source window in each message, because that is where the target sends
// its status and finished replies. The flush matters: xcb buffers requests, and the loop in main
// would otherwise wait for an answer to a message still in the buffer.
void sendMessage(xcb_window_t target, xcb_atom_t type, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
  xcb_client_message_event_t e;
  std::memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = target;
  e.type = type;
  e.data.data32[0] = gSource;
  e.data.data32[1] = l1;
  e.data.data32[2] = l2;
  e.data.data32[3] = l3;
  e.data.data32[4] = l4;
  xcb_send_event(gConn, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  xcb_flush(gConn);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 4;
  const auto target = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 10));
  const auto x = static_cast<uint32_t>(std::atoi(argv[2])), y = static_cast<uint32_t>(std::atoi(argv[3]));
  const int size = std::atoi(argv[4]);
  if (!target || size < 0 || size > 64) return 4;
  int screenNumber = 0;
  gConn = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(gConn)) return 4;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(gConn));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  gSource = xcb_generate_id(gConn);
  // The window is never mapped. It exists to own the selection and to be the address the target
  // answers to.
  xcb_create_window(gConn, XCB_COPY_FROM_PARENT, gSource, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t selection = atom("XdndSelection"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
                   status = atom("XdndStatus"), leave = atom("XdndLeave"), drop = atom("XdndDrop"),
                   finished = atom("XdndFinished"), copy = atom("XdndActionCopy"), targets = atom("TARGETS"),
                   colr = atom("application/x-quorvel-colr");
  // Ownership is taken before the enter message, since a target may ask for the data as soon as it
  // knows of the drag.
  xcb_set_selection_owner(gConn, gSource, selection, XCB_CURRENT_TIME);

  // Red 0xFFFF, green 0x8000, blue 0x0000 (big-endian channels); shorter payloads are cut from it.
  const unsigned char colour[6] = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
  // Bytes past the sixth stay 0x11: size 4 gives FF FF 80 00, size 8 gives the six colour bytes
  // and then 11 11.
  std::vector<unsigned char> payload(static_cast<size_t>(size), 0x11);
  std::memcpy(payload.data(), colour, static_cast<size_t>(size < 6 ? size : 6));

  // The protocol version sits in the top byte, 0x05000000. The clear low bit says that the types
  // offered fit into this message's three slots.
  sendMessage(target, enter, 5u << 24, colr, XCB_ATOM_NONE, XCB_ATOM_NONE);
  // The root position is packed as x in the high half and y in the low: 100, 50 becomes
  // 0x00640032.
  sendMessage(target, position, 0, (x << 16) | (y & 0xFFFF), XCB_CURRENT_TIME, copy);
  bool dropped = false;
  // 3 means both "still waiting" and "timed out", so leaving the loop without an answer already
  // has the right status.
  int result = 3;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (result == 3 && std::chrono::steady_clock::now() < deadline) {
    xcb_generic_event_t* ev = xcb_poll_for_event(gConn);
    if (!ev) {
      if (xcb_connection_has_error(gConn)) break;
      pollfd p{xcb_get_file_descriptor(gConn), POLLIN, 0};
      // The wait is cut to 50 ms so that the deadline is checked even when no event comes.
      poll(&p, 1, 50);
      continue;
    }
    // Events sent by another client have the top bit set, as the target's replies do: 0xA1 masks
    // to 0x21, XCB_CLIENT_MESSAGE.
    const uint8_t kind = ev->response_type & 0x7F;
    if (kind == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev);
      if (m->type == status && !dropped) {
        // Bit 0 of the status is the target's acceptance. Only the first status counts, because a
        // yes sets dropped and a no ends the loop.
        if (m->data.data32[1] & 1) {
          sendMessage(target, drop, 0, XCB_CURRENT_TIME, 0, 0);
          dropped = true;
        } else {
          sendMessage(target, leave, 0, 0, 0, 0);
          result = 2;
        }
      } else if (m->type == finished) {
        result = (m->data.data32[1] & 1) ? 0 : 1;
      }
    } else if (kind == XCB_SELECTION_REQUEST) {
      const auto* r = reinterpret_cast<const xcb_selection_request_event_t*>(ev);
      xcb_selection_notify_event_t n;
      std::memset(&n, 0, sizeof n);
      n.response_type = XCB_SELECTION_NOTIFY;
      n.time = r->time;
      n.requestor = r->requestor;
      n.selection = r->selection;
      n.target = r->target;
      // Older requestors may leave the property empty; by convention the target atom then names
      // it.
      n.property = r->property ? r->property : r->target;
      if (r->target == colr) {
        xcb_change_property(gConn, XCB_PROP_MODE_REPLACE, r->requestor, n.property, colr, 8,
                            static_cast<uint32_t>(payload.size()), payload.data());
      } else if (r->target == targets) {
        const xcb_atom_t offered[2] = {targets, colr};
        xcb_change_property(gConn, XCB_PROP_MODE_REPLACE, r->requestor, n.property, XCB_ATOM_ATOM, 32, 2, offered);
      } else {
        // A notify without a property tells the requestor that the conversion was refused.
        n.property = XCB_NONE;
      }
      // The notify follows the property change, so the data is in place when the requestor reads
      // it.
      xcb_send_event(gConn, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
      xcb_flush(gConn);
    }
    std::free(ev);
  }
  xcb_destroy_window(gConn, gSource);
  xcb_disconnect(gConn);
  return result;
}
