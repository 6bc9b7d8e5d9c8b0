/*
 * Moves digital line bytes through a task's reader and writer, and gives each test a folder on
 * disk. The line helpers size one buffer per channel and hand them to a per-channel strategy for a
 * single sample. The folder's path is derived from the running test, so calls within a test agree
 * on it and the fixture's teardown can remove it.
 */
#include "tTarvexTestSupport.h"

#include <filesystem>
#include <fstream>

#include "common/tTestEnvironment.h"

namespace nTarvexTest
{
   std::vector<std::vector<uint8_t>> readLines(tTask* task, const std::vector<std::string>& channels, tStatus2& status)
   {
      std::vector<std::vector<uint8_t>> buffers;
      iTaskReader* reader = task->getReader();
      if (reader == nullptr) return buffers;
      nPAL::tVector<uint32_t> lines;
      for (const std::string& channel : channels)
      {
         const uint32_t width = reader->getScaledChannelWidth(wide(channel), kScaledFormatDigitalLineBytes, status);
         lines.push_back(width);
         // Bytes that the read does not fill keep 0xEE.
         buffers.emplace_back(width, 0xEE);
      }
      // The strategy refers to the buffers and takes their count here, so they have to be complete
      // by now and outlive the read.
      tPerChannelStrategy strategy(buffers, lines);
      uint32_t read = 0;
      reader->read(kTransferKindDigital, 1, strategy, read, 0, status);
      return buffers;
   }

   // The lines are taken by value because the strategy needs a buffer it can refer to. One entry
   // is needed for each channel.
   void writeLines(tTask* task, const std::vector<std::string>& channels, std::vector<std::vector<uint8_t>> lines,
                   tStatus2& status)
   {
      nPAL::tVector<uint32_t> widths;
      for (size_t i = 0; i < channels.size(); ++i) widths.push_back(static_cast<uint32_t>(lines[i].size()));
      tPerChannelStrategy strategy(lines, widths);
      uint32_t written = 0;
      task->getWriter()->write(kTransferKindDigital, 1, strategy, written, status);
   }

   namespace
   {
      std::filesystem::path scratchPath()
      {
         // Set only while a test runs, so the helpers cannot be used outside one.
         const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
         std::string leaf = std::string("tarvex-") + info->test_suite_name() + "-" + info->name() + "-" +
                            nQVTest::processUniqueSuffix();
         for (char& c : leaf)
         {
            // Parameterized tests have slashes in their names, which would otherwise nest folders.
            if (c == '/' || c == '\\') c = '_';
         }
         return std::filesystem::temp_directory_path() / leaf;
      }
   }

   std::string scratchFolder()
   {
      const std::filesystem::path folder = scratchPath();
      std::filesystem::create_directories(folder);
      return folder.generic_string() + "/";
   }

   std::string writeScratchFile(const std::string& name, const std::string& content)
   {
      const std::string path = scratchFolder() + name;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream file(path, std::ios::binary | std::ios::trunc);
      file << content;
      return path;
   }

   void tTarvexTest::TearDown()
   {
      nTesting::resetAll();
      std::error_code ignored;
      // With an error code the removal does not throw, so a leftover file does not fail the test.
      std::filesystem::remove_all(scratchPath(), ignored);
   }
}
