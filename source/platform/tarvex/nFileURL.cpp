/*
 * Turns the text of a store URL into a local path, or into a reason for refusing it. The text
 * becomes UTF-8, a file: prefix and its host are taken off, the remainder is percent-decoded, and
 * only then is the result checked. That order matters: the checks see the characters that decoding
 * produces, so an encoded separator or zero byte is caught too. A path without the prefix skips
 * decoding but meets the same checks.
 */
#include "platform/tarvex/nFileURL.h"

#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex::nFileURL
{
   namespace
   {
      int hexValue(char c) noexcept
      {
         if (c >= '0' && c <= '9') return c - '0';
         if (c >= 'a' && c <= 'f') return c - 'a' + 10;
         if (c >= 'A' && c <= 'F') return c - 'A' + 10;
         return -1;
      }

      char lowered(char c) noexcept
      {
         return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }

      // The word must be lower case, since only the text is lowered; a mere prefix does not match,
      // as the last test compares lengths.
      bool equalsIgnoringCase(const std::string& text, const char* word) noexcept
      {
         size_t i = 0;
         for (; word[i] != '\0'; ++i)
         {
            if (i >= text.size() || lowered(text[i]) != word[i]) return false;
         }
         return i == text.size();
      }

      bool isSeparator(char c) noexcept
      {
         return c == '/' || c == '\\';
      }

      // "%41" becomes "A"; a "%" not followed by two hexadecimal digits stays.
      std::string percentDecoded(const std::string& text)
      {
         std::string decoded;
         decoded.reserve(text.size());
         for (size_t i = 0; i < text.size(); ++i)
         {
            if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0)
            {
               // With "%2F" this is 2 * 16 + 15 = 47, a "/". The output is not scanned again, so
               // "%2541" ends as "%41".
               decoded.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
               i += 2;
            }
            else
            {
               decoded.push_back(text[i]);
            }
         }
         return decoded;
      }
   }

   bool localPath(const tCaseInsensitiveBasicString& url, std::string& path, std::string& problem)
   {
      const std::string text = utf8Of(url.units());
      if (text.size() >= 5 && equalsIgnoringCase(text.substr(0, 5), "file:"))
      {
         std::string rest = text.substr(5);
         if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/')
         {
            // file://host/path: the host must be this machine.
            const size_t slash = rest.find('/', 2);
            const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
            if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
            {
               problem = "names the host '" + host + "'; only file:///path and file://localhost/path name local files";
               return false;
            }
            // For "//localhost/C:/x.json" the slash is at 11 and "/C:/x.json" remains; without a
            // slash nothing remains, and the URL is refused below as naming no file.
            rest = slash == std::string::npos ? std::string() : rest.substr(slash);
         }
         path = percentDecoded(rest);
         // "/C:/folder/store.json" names a drive path.
         if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
      }
      else
      {
         path = text;
      }

      if (path.empty())
      {
         problem = "names no file";
         return false;
      }
      if (path.find('\0') != std::string::npos)
      {
         problem = "holds a zero byte";
         return false;
      }
      if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))
      {
         problem = "begins with two separators, which name a network share";
         return false;
      }
      return true;
   }
}
