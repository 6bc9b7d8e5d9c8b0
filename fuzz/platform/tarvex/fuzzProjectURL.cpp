// The rules that turn the URL of a project store into a local path. Whatever
// the URL, an accepted path is never empty, holds no zero byte and never
// names a network share; and a URL refused says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/tarvex/nFileURL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // The URL as a peer sends it: UTF-16 units, little-endian.
   nTarvex::tCaseInsensitiveBasicString url;
   for (size_t i = 0; i + 1 < size; i += 2) url.append(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

   std::string path;
   std::string problem;
   if (!nTarvex::nFileURL::localPath(url, path, problem))
   {
      if (problem.empty()) std::abort();
      return 0;
   }
   if (path.empty() || path.find('\0') != std::string::npos) std::abort();
   const auto separator = [](char c) { return c == '/' || c == '\\'; };
   if (path.size() >= 2 && separator(path[0]) && separator(path[1])) std::abort();
   return 0;
}
