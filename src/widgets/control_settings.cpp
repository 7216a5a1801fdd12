/*
 * Carries what the user entered between a form's controls and an INI file, in both directions,
 * through Qt's meta-object system. A single walk over the form's named descendants pairs them with
 * the requested property names and hands an action the component, its property and the key; saving
 * and loading differ in that action. Saving writes the text made by toText and loading parses it
 * with fromText, so a change to the format in one needs a matching change in the other.
 */
#include "control_settings.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace vd {

namespace {

// The components of a form that take part, in order.
std::vector<QObject*> components(QObject* form, const std::vector<std::string>& ignoreControls) {
    std::vector<QObject*> result;
    // The search covers the whole tree below the form but not the form itself, whose name serves
    // as the section.
    for (QObject* object : form->findChildren<QObject*>()) {
        const std::string name = object->objectName().toStdString();
        if (name.empty() || object->objectName().startsWith(QLatin1String("qt_")) ||
            std::find(ignoreControls.begin(), ignoreControls.end(), name) != ignoreControls.end())
            continue;
        result.push_back(object);
    }
    return result;
}

// The user-input property of the object named like prop (any letter case), if it has one.
std::optional<QMetaProperty> userProperty(const QObject* object, const std::string& prop) {
    // A class without a user property yields an invalid QMetaProperty, which has to be ruled out
    // before its name is compared.
    const QMetaProperty property = object->metaObject()->userProperty();
    if (!property.isValid() ||
        QString::compare(QLatin1String(property.name()), QString::fromStdString(prop),
                         Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A plain push button also has checked as its user property, so the name match alone would let
    // it in. An object with no checkable property at all gives an invalid QVariant and still takes
    // part.
    if (property.typeId() == QMetaType::Bool && qstrcmp(property.name(), "checked") == 0) {
        const QVariant checkable = object->property("checkable");
        if (checkable.isValid() && !checkable.toBool())
            return std::nullopt;
    }
    return property;
}

// Gives the stored form of a value, or nullopt when its type has no text form. The enumeration
// test comes first because an enumeration is stored by name, not by the number that the type
// switch would produce.
std::optional<QString> toText(const QMetaProperty& property, const QVariant& value) {
    if (property.isEnumType()) {
        const QMetaEnum meta = property.enumerator();
        const int bits = value.toInt();
        // Qt joins flag names with a bar while the file uses commas: AlignLeft|AlignTop becomes
        // "AlignLeft,AlignTop", which fromText splits again.
        if (meta.isFlag())
            return QString::fromLatin1(meta.valueToKeys(bits))
                .replace(QLatin1Char('|'), QLatin1Char(','));
        return QString::fromLatin1(meta.valueToKey(bits));
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        if (value.canConvert<QString>())
            return value.toString();
        return std::nullopt;
    }
}

// Being noreturn, it lets enumValue end without a return value after its loop.
[[noreturn]] void invalid(const std::string& key, const QString& text) {
    throw PropertyConvertError("Invalid value \"" + text.toStdString() + "\" for the property " +
                               key);
}

// Finds the number of one enumeration name, ignoring letter case and surrounding blanks. The error
// quotes the whole stored text rather than the single name, so a bad flag is shown together with
// its neighbours.
int enumValue(const QMetaEnum& meta, const QString& name, const std::string& key,
              const QString& text) {
    for (int i = 0; i < meta.keyCount(); ++i)
        if (QString::compare(QLatin1String(meta.key(i)), name.trimmed(), Qt::CaseInsensitive) == 0)
            return meta.value(i);
    invalid(key, text);
}

// The reverse of toText: parses by the property's declared type and throws through invalid() when
// the text does not fit. Enumerations come back as an int, which QMetaProperty::write accepts for
// them.
QVariant fromText(const QMetaProperty& property, const QString& text, const std::string& key) {
    if (property.isEnumType()) {
        const QMetaEnum meta = property.enumerator();
        if (!meta.isFlag())
            return enumValue(meta, text, key, text);
        // The values of the names are combined with OR, so names worth 1 and 4 give 5. One unknown
        // name rejects the whole list.
        int bits = 0;
        for (const QString& name : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            bits |= enumValue(meta, name, key, text);
        return bits;
    }
    bool ok = true;
    QVariant value;
    switch (property.typeId()) {
    case QMetaType::Bool:
        // Both words are tested because the assignment below would turn any other text, such as
        // "1", into false without an error.
        ok = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
             text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
        value = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        break;
    case QMetaType::Int:
        // The whole text must be a number in range: "12abc" clears ok and ends in the error below.
        value = text.toInt(&ok);
        break;
    case QMetaType::UInt:
        value = text.toUInt(&ok);
        break;
    case QMetaType::LongLong:
        value = text.toLongLong(&ok);
        break;
    case QMetaType::ULongLong:
        value = text.toULongLong(&ok);
        break;
    case QMetaType::Double:
        value = text.toDouble(&ok);
        break;
    case QMetaType::QString:
        value = text;
        break;
    default:
        value = text;
        // Types without a case of their own, float among them, go through QVariant's conversion
        // from text; its failure is reported like a bad number.
        ok = value.convert(property.metaType());
    }
    if (!ok)
        invalid(key, text);
    return value;
}

// Calls action for each component and requested name that match. The component list is complete
// before the first call, so an action must not delete components of the form. A name listed in two
// spellings, "text" and "Text", matches twice and gives two keys.
template <typename Action>
void forEachProperty(QObject* form, const std::vector<std::string>& controlProps,
                     const std::vector<std::string>& ignoreControls, Action action) {
    for (QObject* component : components(form, ignoreControls))
        for (const std::string& prop : controlProps)
            if (auto property = userProperty(component, prop))
                action(component, *property, component->objectName().toStdString() + "." + prop);
}

} // namespace

void SaveControls(TIniSettings& ini, QObject* fromForm,
                  const std::vector<std::string>& controlProps,
                  const std::vector<std::string>& ignoreControls, IniFile* toIniFile) {
    IniFile& own = ini.iniFile();
    IniFile& file = toIniFile ? *toIniFile : own;
    const std::string section = fromForm->objectName().toStdString();
    forEachProperty(fromForm, controlProps, ignoreControls,
                    [&](QObject* component, const QMetaProperty& property, const std::string& key) {
                        // A value without a text form is passed over, so no key is written for it.
                        if (auto text = toText(property, property.read(component)))
                            file.WriteString(section, key, text->toStdString());
                    });
}

void LoadControls(TIniSettings& ini, QObject* toForm, const std::vector<std::string>& controlProps,
                  const std::vector<std::string>& ignoreControls, IniFile* fromIniFile) {
    IniFile& own = ini.iniFile();
    IniFile& file = fromIniFile ? *fromIniFile : own;
    const std::string section = toForm->objectName().toStdString();
    forEachProperty(toForm, controlProps, ignoreControls,
                    [&](QObject* component, const QMetaProperty& property, const std::string& key) {
                        const QString text =
                            QString::fromStdString(file.ReadString(section, key, {}));
                        // A missing key and a key with empty text look the same here, and both
                        // leave the control as it is.
                        if (text.isEmpty())
                            return;
                        // The conversion runs before the write, so a bad text throws while this
                        // control still has its old value. Limits belong to the control's own
                        // setter: a spin box moves a number outside its range to the nearest bound
                        // instead of failing.
                        if (!property.write(component, fromText(property, text, key)))
                            invalid(key, text);
                    });
}

void SaveControlsToFile(TIniSettings& ini, const std::string& fileName, QObject* fromForm,
                        const std::vector<std::string>& controlProps,
                        const std::vector<std::string>& ignoreControls) {
    // This object has to live until SaveControls returns, since only its address is passed on.
    IniFile file(fileName);
    SaveControls(ini, fromForm, controlProps, ignoreControls, &file);
}

void LoadControlsFromFile(TIniSettings& ini, const std::string& fileName, QObject* toForm,
                          const std::vector<std::string>& controlProps,
                          const std::vector<std::string>& ignoreControls) {
    IniFile file(fileName);
    LoadControls(ini, toForm, controlProps, ignoreControls, &file);
}

} // namespace vd
