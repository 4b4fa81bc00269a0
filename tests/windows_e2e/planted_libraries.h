#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qel::windows_e2e {

// Copies of the mark library (testing/demo/windows/load_mark.cc) in the
// Windows program's folder, where the update server's files land, under
// the name of every library the program may load by name: those its
// import table lists, those it delay-loads, and the rich-text control's.
// A run then shows whether any of them is loaded from that folder.
class PlantedLibraries {
 public:
  // Plants them beside `program`; the mark goes to `mark_file` (a path of
  // this machine). Fails the test when a name cannot be had.
  PlantedLibraries(const std::string& program, std::string mark_file);

  // The environment of a run: where the mark goes; and, for every name
  // except those that Windows always takes from its own list (KnownDLLs)
  // and those that Wine's own libraries import before the program runs,
  // Wine told to prefer a library of the program's folder to its own, as
  // Windows does (Wine would otherwise take its own whatever the folder
  // holds).
  std::vector<std::pair<std::string, std::string>> Environment() const;

  // A program of the mark library's build, put in the same folder for the
  // moment, loads one of the planted names by name in `environment`
  // (Wine's): what the mark then says, after which the mark is removed.
  // Shows that the libraries and the environment do what they are for.
  std::string LoadedByAProgramBesideThem(std::vector<std::string> environment) const;

  // One line per planted library loaded: "<its file>\t<the program that
  // loaded it>"; empty when none was.
  std::string Loaded() const;

  const std::vector<std::string>& names() const { return names_; }

 private:
  std::string folder_;
  std::string mark_file_;
  std::vector<std::string> names_;
};

}  // namespace qel::windows_e2e
