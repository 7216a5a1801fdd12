#pragma once

#include "ini_settings.h"

#include <stdexcept>
#include <string>
#include <vector>

class QObject;

namespace vd {

// A stored text is not a valid value for the property it is meant for.
class PropertyConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Saving and restoring what the user entered into a form's controls.
//
// The components are the form's descendants that have an object name, in object-tree order (each
// object before its children, children in the order they were added), except Qt's own inner
// parts of a control (names beginning with "qt_") and the names in ignoreControls (exact, letter
// case counts). A component takes part with the property name P when P names, without regard to
// letter case, the property that holds the user's input for its class (Qt's USER property:
// QLineEdit's text, a check box's checked, a spin box's value, ...); a checked state counts only
// on checkable objects. Labels and button captions are therefore never stored.
//
// The section is the form's object name; the key is the component's name, a dot and P as the
// caller spells it ("archiveed.text"). Booleans are "True" and "False", enumerations their value
// names, flags their value names joined by commas, numbers decimal, texts as they are.

// Writes into toIniFile, or into the store's own file when it is null (the store is opened in
// either case). Throws SettingsError when a value cannot be written.
void SaveControls(TIniSettings& ini, QObject* fromForm,
                  const std::vector<std::string>& controlProps,
                  const std::vector<std::string>& ignoreControls, IniFile* toIniFile = nullptr);
// Reads every key with an empty default and sets the property only from a non-empty text, so a
// text saved empty does not clear the field. A text that is not a valid value throws
// PropertyConvertError; the properties set before it keep their new values.
void LoadControls(TIniSettings& ini, QObject* toForm, const std::vector<std::string>& controlProps,
                  const std::vector<std::string>& ignoreControls, IniFile* fromIniFile = nullptr);
// The same with the INI file fileName.
void SaveControlsToFile(TIniSettings& ini, const std::string& fileName, QObject* fromForm,
                        const std::vector<std::string>& controlProps,
                        const std::vector<std::string>& ignoreControls);
void LoadControlsFromFile(TIniSettings& ini, const std::string& fileName, QObject* toForm,
                          const std::vector<std::string>& controlProps,
                          const std::vector<std::string>& ignoreControls);

} // namespace vd
