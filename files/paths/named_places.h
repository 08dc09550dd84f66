// The folders that named volumes and path types stand for.
#pragma once

namespace qor::files {

enum class named_place {
    application,    // the folder of the running program
    support,        // "Yorv": the support folder inside the application
    desktop,        // "Desktop"
    home,           // "~"
    temp,           // "Tempfolder"
    userqor,        // "Userqor": the versioned user folder
    plugin_au,      // "Yorv_AU": plug-in information in the Settings folder
    plugin_vst3,    // "Yorv_VST3"
    plugin_vst,     // "Yorv_VST"
    package,        // "Package": a package by name
    maker_support,  // "Support": the versioned application-support folder
    project,        // "Project": the current project's folder
    patcher,        // "Patcher": the folder of the patcher behind the current event
};

// Writes the native absolute folder of a place into out (2048 bytes), without
// a trailing separator unless it is the root. name is the package name for
// named_place::package and is ignored otherwise. 0, or -1 when the place
// cannot be found; out is then empty.
int named_place_folder(named_place place, const char *name, char *out);

// The place a named volume ("Desktop", "~", "Yorv"...) stands for (in
// files/paths/path_names.cpp); false for any other name.
bool named_place_of_volume(const char *name, named_place &place);

// True when a project is current (the core interface's answer).
bool named_place_has_project();

}  // namespace qor::files
