// Pseudo-terminals that stand in for serial ports in tests. The test holds the master (the
// adapter's side: what the port writes arrives there, what the test writes there is the
// port's input) and keeps a slave fd open, so the master never sees a hang-up between two
// users of the port. A link folder "COM<n>" -> slave makes the pair reachable by port
// number through comm::SetLinkFolders. The pair takes no lock files over from the last user
// of its number and leaves none behind.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace testpty {

using std::chrono::milliseconds;

class PtyPair {
 public:
  // Throws std::runtime_error when no pseudo-terminal can be had.
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slavePath_; }

  // What arrives at the master until count bytes came or timeout passed.
  std::string ReadMaster(std::size_t count, milliseconds timeout);
  // What arrives at the master until nothing more comes for quiet.
  std::string DrainMaster(milliseconds quiet = milliseconds(100));
  // Writes the bytes to the master (the port's input), waiting at most timeout while the
  // slave's input is full; returns how many went in.
  std::size_t WriteMaster(std::string_view bytes, milliseconds timeout = milliseconds(5000));

  // The slave's line settings, as the master sees them.
  termios SlaveTermios() const;

  // The adapter goes away: the slave's users see a hang-up.
  void CloseMaster();
  // Closes the slave fd that the pair keeps (the pair keeps it otherwise until the end).
  void CloseSlave();

 private:
  // Removes every lock file in the lock folder under the slave's names.
  void RemoveLockFiles() const;

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

// A temporary folder of port links, removed with everything in it at the end.
class LinkFolder {
 public:
  LinkFolder();
  // A folder holding COM<number> -> target.
  LinkFolder(int number, const std::string& target);
  ~LinkFolder();
  LinkFolder(const LinkFolder&) = delete;
  LinkFolder& operator=(const LinkFolder&) = delete;

  const std::string& Path() const { return path_; }

  // Adds the link COM<number> -> target.
  void Add(int number, const std::string& target) {
    AddEntry("COM" + std::to_string(number), target);
  }
  // Adds a link of any name (for names that must not be taken).
  void AddEntry(const std::string& name, const std::string& target);

 private:
  std::string path_;
};

}  // namespace testpty
