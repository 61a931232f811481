// accuraterip_test_server: the test AccurateRip server as a program of its own, for end-to-end
// tests and the demo. It answers on 127.0.0.1 only and ends by itself.
//   accuraterip_test_server --folder DIR [--port N] [--port-file FILE] [--log FILE]
//                           [--mode normal|truncated|html|silent] [--lifetime SECONDS]
//                           [--requests N]
// The folder holds dBAR files, at the top or under the a/b/c folders of their path. --port 0
// (the default) takes a free port; the port is printed ("listening on 127.0.0.1:PORT") and
// written to the port file. Each request is appended to the log file, followed by a line
// "-- end of request". The server ends after --lifetime seconds (default 120), after
// --requests requests, or when asked "GET /quit".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "cddb/testing/accuraterip_test_server.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "accuraterip_test_server: %s\n"
               "usage: accuraterip_test_server --folder DIR [--port N] [--port-file FILE]\n"
               "       [--log FILE] [--mode normal|truncated|html|silent] [--lifetime SECONDS]\n"
               "       [--requests N]\n",
               why);
  return 2;
}

bool Number(const char* text, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && *value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, portFile, logPath;
  long port = 0, lifetime = 120, maxRequests = 0;
  cddb::testing::AccurateRipServeMode mode = cddb::testing::AccurateRipServeMode::Normal;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + option).c_str());
    const char* value = argv[++i];
    if (option == "--folder") {
      folder = value;
    } else if (option == "--port-file") {
      portFile = value;
    } else if (option == "--log") {
      logPath = value;
    } else if (option == "--mode") {
      if (!cddb::testing::ParseAccurateRipServeMode(value, &mode)) return Usage("unknown mode");
    } else if (option == "--port") {
      if (!Number(value, &port) || port > 65535) return Usage("bad port");
    } else if (option == "--lifetime") {
      if (!Number(value, &lifetime) || lifetime == 0) return Usage("bad lifetime");
    } else if (option == "--requests") {
      if (!Number(value, &maxRequests)) return Usage("bad request count");
    } else {
      return Usage(("unknown option " + option).c_str());
    }
  }
  if (folder.empty()) return Usage("no --folder");

  cddb::testing::AccurateRipTestServer server(folder);
  server.SetMode(mode);
  if (!server.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "accuraterip_test_server: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  if (!portFile.empty()) {
    // Written whole under another name first, so that a reader never sees half a number.
    const std::string partial = portFile + ".partial";
    { std::ofstream(partial, std::ios::binary) << server.Port() << "\n"; }
    std::remove(portFile.c_str());
    std::rename(partial.c_str(), portFile.c_str());
  }
  std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
  std::fflush(stdout);

  size_t logged = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
  for (;;) {
    const std::vector<std::string> requests = server.Requests();
    if (!logPath.empty() && requests.size() > logged) {
      std::ofstream log(logPath, std::ios::binary | std::ios::app);
      for (; logged < requests.size(); ++logged) log << requests[logged] << "\n-- end of request\n";
    }
    if (server.QuitRequested() || std::chrono::steady_clock::now() >= until ||
        (maxRequests > 0 && requests.size() >= static_cast<size_t>(maxRequests))) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  server.Stop();
  std::printf("served %u requests\n", static_cast<unsigned>(server.Requests().size()));
  return 0;
}
