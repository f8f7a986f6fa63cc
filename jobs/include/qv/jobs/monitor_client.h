// Monitor client: sends one transaction ("VERB|<length>\n" and the payload) on a connection of its
// own to 127.0.0.1 at the given port, optionally reads the whole reply, and closes. Used by the job
// runners, the conformer back end, the job monitor (to forward announcements) and the application.
//
// Results: 0 sent (and reply read); 1 no connection, or the peer failed or timed out mid-way, with
// the reply "%CONN_ERR|<message>"; -108 out of memory. A reply means success exactly when it
// begins with "%SUCCESS". No call blocks forever: connecting, writing and each wait for reply
// bytes are bounded by the time-outs below. SIGPIPE is never raised by a closed peer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qv::jobs {

// Time-outs in milliseconds for every later call of this process (defaults: 5000 to connect,
// 30000 for each wait on a write or on reply bytes).
void SetMonitorClientTimeouts(int connectMs, int ioMs);

// Sends and reads the reply until the peer closes. reply (may be null) is cleared first.
int SendXactionToSocketWait(const char* host, const char* portText, const char* verb,
                            const char* payload, int64_t payloadLength, std::string* reply);
// Sends without reading a reply: writes, then waits (within the I/O time-out) for the peer to close.
int SendXactionToSocketNoWait(const char* host, const char* portText, const char* verb,
                              const char* payload, int64_t payloadLength);
// Writes a block that already holds header and payload, as the no-wait sender does.
int SendXactionBlockToSocketNoWait(const char* host, const char* portText, const char* block,
                                   int64_t blockLength);

// A connected socket (any descriptor >= 0, 0 included), or -1 with the reason in message. host is
// used only in messages: the connection always goes to 127.0.0.1.
int local_tcp_connect_recover(const char* host, const char* portText, std::string& message);

// Reads until count bytes have come or the peer closed; the number read, or -1 on a read error or
// when no byte came within the I/O time-out (errno ETIMEDOUT).
ssize_t local_tcp_readn(int socket, char* buffer, size_t count);

}  // namespace qv::jobs
