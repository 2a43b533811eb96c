#pragma once
// Runs the built tvx the way a person or a script would and keeps what it said.
#include <string>
#include <vector>

#include "support/TestUtil.h"

struct TvxRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `environment tvx args` in workDir; standard error goes through a file there.
inline TvxRun runTvx(const std::string& workDir, const std::string& args,
                     const std::string& environment = "LC_ALL=C LANGUAGE=") {
  TvxRun run;
  const std::string errFile = workDir + "/stderr.txt";
  run.out = testutil::capture("cd '" + workDir + "' && " + environment + " '" + testutil::program("tvx") + "' " +
                                  args + " 2>'" + errFile + "'",
                              &run.status);
  std::vector<uint8_t> err = testutil::readFile(errFile);
  run.err.assign(err.begin(), err.end());
  return run;
}
