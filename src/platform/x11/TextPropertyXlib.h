#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The text of a window property in an encoding that only Xlib knows how to read, COMPOUND_TEXT
// above all (xterm titles itself so), through Xlib's text-property conversion. Xlib gets a
// connection of its own to the X server $DISPLAY names, opened on first need; atoms belong to
// the server, so `encoding` is the property's type as any connection read it. Empty when the
// text cannot be converted or no server answers. Any thread.
namespace TextPropertyXlib {

QString decode(const QByteArray& value, std::uint32_t encoding);

} // namespace TextPropertyXlib
