#pragma once
// The update feed: the first enclosure of a small text, read without an XML
// parser, and the rule for what counts as a newer version.
#include <cstddef>
#include <cstdint>
#include <string>

struct FeedEntry {
  std::string version;
  std::string url;
  uint32_t length = 0;  // bytes of the download
  std::string releaseNotesUrl;
};

// A feed is a few hundred bytes; a server that sends more is not a feed server.
constexpr size_t kFeedBodyLimit = 1024 * 1024;

// Pure: the first "<enclosure" and after it, in this order, version="…",
// url="…", length="…" and releaseNotesUrl="…". False with its debug lines
// when anything is missing.
bool parseUpdateFeed(const std::string& body, FeedEntry& entry);

// Only a version text greater byte by byte than the running one is offered.
bool isNewerVersion(const std::string& feedVersion, const std::string& currentVersion);
