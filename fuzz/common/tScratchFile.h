// A file of the fuzz target's own in its temporary folder (TMPDIR, else
// /tmp), for readers that take a path; removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace nQVFuzz
{
   class tScratchFile
   {
   public:
      explicit tScratchFile(const char* name)
      {
         const char* folder = std::getenv("TMPDIR");
         _path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/qvfuzz-" +
                 std::to_string(getpid()) + "-" + name;
      }
      ~tScratchFile() { std::remove(_path.c_str()); }
      tScratchFile(const tScratchFile&) = delete;
      tScratchFile& operator=(const tScratchFile&) = delete;

      // Replaces the file's content; its path.
      const char* write(const uint8_t* data, size_t size) const
      {
         FILE* file = std::fopen(_path.c_str(), "wb");
         if (file == nullptr) std::abort();
         std::fwrite(data, 1, size, file);
         std::fclose(file);
         return _path.c_str();
      }

   private:
      std::string _path;
   };
}
