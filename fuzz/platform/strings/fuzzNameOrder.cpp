// A differential test of the comparison of names. For up to three names made
// from the input:
//
// - the case-insensitive comparison agrees in sign with a reference written
//   here: both names folded by the Unicode standard's full case folding
//   (read from CaseFolding.txt, limited to the ranges names use), then
//   compared unit by unit, the shorter first on a tie;
// - the natural orders (of one name, and of "/"-separated names) are strict
//   weak orders: irreflexive, asymmetric, transitive, and with transitive
//   incomparability;
// - for plain names (ASCII letters and digits, "/" only between non-empty
//   segments), whatever the reference order puts strictly first, the natural
//   order puts first too: segment by segment, each segment's text before its
//   trailing digits without regard to ASCII case (the shorter first on a
//   tie), then the number, then fewer leading zeros first; fewer segments
//   first when all agree.
//
// A disagreement prints the names as code units and aborts.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/strings/nCaseFolding.h"
#include "support/nString.h"

namespace
{
   using tName = std::u16string;

   // ---- The reference folding --------------------------------------------------------

   struct tRange
   {
      char32_t first, last;
   };
   constexpr tRange kFoldedRanges[] = {{0x0041, 0x0232}, {0x1E00, 0x1E9B}, {0x2160, 0x216F},
                                       {0x24B6, 0x24CF}, {0xFB00, 0xFB06}, {0xFF21, 0xFF3A}};

   std::map<char16_t, tName>& foldings()
   {
      static std::map<char16_t, tName> table;
      return table;
   }

   void loadFoldings()
   {
      const char* const path = "/usr/share/unicode/CaseFolding.txt";
      std::ifstream file(path);
      if (!file)
      {
         std::fprintf(stderr, "fuzzNameOrder: %s is missing (Debian's unicode-data)\n", path);
         std::abort();
      }
      std::string line;
      while (std::getline(file, line))
      {
         if (line.empty() || line[0] == '#') continue;
         // code; status; mapping; # name
         std::istringstream fields(line);
         std::string code, status, mapping;
         std::getline(fields, code, ';');
         std::getline(fields, status, ';');
         std::getline(fields, mapping, ';');
         status.erase(std::remove(status.begin(), status.end(), ' '), status.end());
         if (status != "C" && status != "F") continue;
         const auto unit = static_cast<char32_t>(std::stoul(code, nullptr, 16));
         const bool inRange = std::any_of(std::begin(kFoldedRanges), std::end(kFoldedRanges),
                                          [&](const tRange& r) { return unit >= r.first && unit <= r.last; });
         if (!inRange) continue;
         tName folded;
         std::istringstream units(mapping);
         std::string hex;
         while (units >> hex) folded.push_back(static_cast<char16_t>(std::stoul(hex, nullptr, 16)));
         foldings()[static_cast<char16_t>(unit)] = folded;
      }
      if (foldings().empty()) std::abort();
   }

   tName folded(const tName& name)
   {
      tName result;
      for (const char16_t unit : name)
      {
         const auto found = foldings().find(unit);
         if (found != foldings().end()) result += found->second;
         else result.push_back(unit);
      }
      return result;
   }

   int referenceCompare(const tName& a, const tName& b)
   {
      const tName x = folded(a);
      const tName y = folded(b);
      const int result = x.compare(y);   // unit by unit, the shorter first
      return (result > 0) - (result < 0);
   }

   // ---- The reference natural order of plain names ------------------------------------

   bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

   bool isPlain(const tName& name, bool separatorsAllowed)
   {
      if (name.empty()) return true;
      for (size_t i = 0; i < name.size(); ++i)
      {
         const char16_t unit = name[i];
         const bool letterOrDigit = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || isDigit(unit);
         if (letterOrDigit) continue;
         if (unit != u'/' || !separatorsAllowed) return false;
         if (i == 0 || i + 1 == name.size() || name[i + 1] == u'/') return false;
      }
      return true;
   }

   tName lowered(tName text)
   {
      for (char16_t& unit : text)
      {
         if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
      }
      return text;
   }

   // -1, 0 or 1 for two segments of plain names.
   int compareSegments(const tName& a, const tName& b)
   {
      const auto split = [](const tName& text, tName& head, tName& digits, size_t& zeros) {
         size_t end = text.size();
         while (end > 0 && isDigit(text[end - 1])) --end;
         head = lowered(text.substr(0, end));
         size_t first = end;
         while (first < text.size() && text[first] == u'0') ++first;
         zeros = first - end;
         digits = text.substr(first);
      };
      tName aHead, bHead, aDigits, bDigits;
      size_t aZeros = 0, bZeros = 0;
      split(a, aHead, aDigits, aZeros);
      split(b, bHead, bDigits, bZeros);
      if (const int heads = aHead.compare(bHead); heads != 0) return heads < 0 ? -1 : 1;
      if (aDigits.size() != bDigits.size()) return aDigits.size() < bDigits.size() ? -1 : 1;
      if (const int numbers = aDigits.compare(bDigits); numbers != 0) return numbers < 0 ? -1 : 1;
      if (aZeros != bZeros) return aZeros < bZeros ? -1 : 1;
      return 0;
   }

   std::vector<tName> segments(const tName& name)
   {
      std::vector<tName> parts;
      size_t start = 0;
      for (;;)
      {
         const size_t slash = name.find(u'/', start);
         parts.push_back(name.substr(start, slash == tName::npos ? tName::npos : slash - start));
         if (slash == tName::npos) return parts;
         start = slash + 1;
      }
   }

   int referenceNaturalCompare(const tName& a, const tName& b)
   {
      if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
      const std::vector<tName> x = segments(a);
      const std::vector<tName> y = segments(b);
      for (size_t i = 0; i < x.size() && i < y.size(); ++i)
      {
         if (const int result = compareSegments(x[i], y[i]); result != 0) return result;
      }
      return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
   }

   // ---- Reporting ----------------------------------------------------------------------

   [[noreturn]] void fail(const char* what, const std::vector<tName>& names)
   {
      std::fprintf(stderr, "fuzzNameOrder: %s\n", what);
      for (const tName& name : names)
      {
         std::fprintf(stderr, "  name:");
         for (const char16_t unit : name) std::fprintf(stderr, " %04X", static_cast<unsigned>(unit));
         std::fprintf(stderr, "\n");
      }
      std::abort();
   }

   // ---- The input ---------------------------------------------------------------------

   // Units that make the comparisons interesting; a byte picks one, the byte
   // 0xFF takes the next two bytes as a unit of its own, and the byte 0xFE
   // starts the next name.
   constexpr char16_t kAlphabet[] = {
      u'a', u'b', u'c', u'i', u'k', u's', u'z', u'A', u'B', u'C', u'I', u'K', u'S', u'Z', u'0', u'1',
      u'2', u'9', u'0', u'1', u'/', u'/', u' ', u'-', u'.', u'_', u'f', u'F', 0x00DF, 0x017F, 0x0130, 0x0307,
      0x1E9E, 0x1E9B, 0x1E61, 0xFB00, 0xFB03, 0xFB05, 0xFF21, 0xFF41, 0x2160, 0x2170, 0x24B6, 0x24D0, 0x00C5,
      0x00E5, 0x212B, 0x0232, 0x0233, 0x0149, 0x01C4, 0x01C5, 0x01C6, 0x0000,
   };

   std::vector<tName> namesOf(const uint8_t* data, size_t size)
   {
      std::vector<tName> names(1);
      for (size_t i = 0; i < size && names.size() <= 3; ++i)
      {
         if (data[i] == 0xFE)
         {
            names.emplace_back();
         }
         else if (data[i] == 0xFF && i + 2 < size)
         {
            names.back().push_back(static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8)));
            i += 2;
         }
         else
         {
            names.back().push_back(kAlphabet[data[i] % std::size(kAlphabet)]);
         }
      }
      if (names.size() > 3) names.resize(3);
      return names;
   }

   template <class tLess>
   void checkStrictWeakOrder(const char* order, tLess less, const std::vector<tName>& names)
   {
      const auto equivalent = [&](const tName& x, const tName& y) { return !less(x, y) && !less(y, x); };
      for (const tName& x : names)
      {
         if (less(x, x)) fail((std::string(order) + ": a name sorts before itself").c_str(), {x});
         for (const tName& y : names)
         {
            if (less(x, y) && less(y, x)) fail((std::string(order) + ": not asymmetric").c_str(), {x, y});
            for (const tName& z : names)
            {
               if (less(x, y) && less(y, z) && !less(x, z)) fail((std::string(order) + ": not transitive").c_str(), {x, y, z});
               if (equivalent(x, y) && equivalent(y, z) && !equivalent(x, z))
               {
                  fail((std::string(order) + ": incomparability not transitive").c_str(), {x, y, z});
               }
            }
         }
      }
   }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   loadFoldings();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const std::vector<tName> names = namesOf(data, size);

   for (const tName& a : names)
   {
      for (const tName& b : names)
      {
         const int expected = referenceCompare(a, b);
         const int platform = nPAL::compareIgnoringCase(a.data(), a.size(), b.data(), b.size());
         const int support = nQVSRVR100::nString::compareIgnoringCase(a, b);
         if (((platform > 0) - (platform < 0)) != expected) fail("compareIgnoringCase differs from the folded comparison", {a, b});
         if (support != platform) fail("the two case-insensitive comparisons differ", {a, b});
      }
   }

   const auto naturally = [](const tName& x, const tName& y) { return nQVSRVR100::nString::isNaturallyLess(x, y); };
   const auto byName = [](const tName& x, const tName& y) { return nQVSRVR100::nString::naturalNameLess(x, y); };
   checkStrictWeakOrder("isNaturallyLess", naturally, names);
   checkStrictWeakOrder("naturalNameLess", byName, names);

   for (const tName& a : names)
   {
      for (const tName& b : names)
      {
         if (isPlain(a, false) && isPlain(b, false) && !a.empty() && !b.empty() &&
             compareSegments(a, b) < 0 && !naturally(a, b))
         {
            fail("isNaturallyLess does not put first what the reference does", {a, b});
         }
         if (isPlain(a, true) && isPlain(b, true) && referenceNaturalCompare(a, b) < 0 && !byName(a, b))
         {
            fail("naturalNameLess does not put first what the reference does", {a, b});
         }
      }
   }
   return 0;
}
