// How the framework turns the URL of a project store into the path of a
// local file. A URL is a path as it stands, or a file: URL whose host is
// empty or "localhost" (file:///plant/line3.json, file://localhost/C:/x.json,
// file:/plant/line3.json), percent-decoded. Everything else is refused: a
// file: URL naming another host, and any path that would leave this machine
// or hide a part of itself, that is one that begins with two separators ("/"
// or "\", a network share on Windows, on every target alike), one that holds
// a zero byte, and one that is empty.
#pragma once

#include <string>

#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex::nFileURL
{
   // The local path a URL names; false with `problem` set ("names the host
   // 'otherhost'") when it names none. May throw std::bad_alloc.
   bool localPath(const tCaseInsensitiveBasicString& url, std::string& path, std::string& problem);
}
