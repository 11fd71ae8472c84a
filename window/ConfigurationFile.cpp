#include "window/ConfigurationFile.h"

#include "device/PrintableText.h"
#include "device/Protocol.h"
#include "serial/BoundedFile.h"
#include "settings/ConfigurationDocument.h"
#include "window/AppContext.h"
#include "window/FieldEditing.h"
#include "window/MainView.h"
#include "window/ModeSelection.h"
#include "window/SettingFieldRows.h"
#include "window/TextTable.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace {

QString textOf(const AppContext& ctx, TextId id) {
    return QString::fromUtf8(ctx.text(id));
}

void report(const AppContext& ctx, MainView& view, const QString& message, TextId title) {
    view.report(message.toUtf8().constData(), ctx.text(title));
}

// Refuses a handler whose connection ended while its file dialog was open.
bool stillConnected(const AppContext& ctx, MainView& view, TextId title) {
    if (!ctx.appState.connected) {
        report(ctx, view, textOf(ctx, TXT_FILE_NOT_CONNECTED), title);
    }
    return ctx.appState.connected;
}

QString deviceTypeName(const AppContext& ctx, OperatingMode operatingMode) {
    return textOf(ctx, operatingMode == OperatingMode::Inverse ? TXT_INVERSE : TXT_UPRIGHT2);
}

// The file's bytes, or nothing after the operator was told why there are none.
std::optional<QByteArray> readDocumentFile(const AppContext& ctx, MainView& view,
                                           const QString& path) {
    const FileRead read = readBoundedFile(path);
    if (read.ok()) {
        return read.bytes;
    }
    QString reason = describeFileReadError(read);
    if (read.error == FileReadError::TooLarge) {
        reason = textOf(ctx, TXT_IMPORT_TOO_LARGE);
    } else if (read.error == FileReadError::Directory) {
        reason = textOf(ctx, TXT_FILE_IS_DIRECTORY);
    } else if (read.error == FileReadError::NotRegularFile) {
        reason = textOf(ctx, TXT_FILE_NOT_REGULAR);
    }
    report(ctx, view,
           textOf(ctx, TXT_IMPORT_UNREADABLE)
               .replace(QStringLiteral("{path}"), path)
               .replace(QStringLiteral("{reason}"), reason),
           TXT_IMPORT_TITLE);
    return std::nullopt;
}

// What is wrong with the document, as "settings.dropNr: must be from 1 to
// 6000", with the place in the text where the reader knows it. The field is a
// path of the document's own keys, shown escaped as a device's text is.
QString describeProblem(const AppContext& ctx, const DocumentError& error) {
    QString problem = error.field.isEmpty()
                          ? error.reason
                          : printableText(error.field) + QStringLiteral(": ") + error.reason;
    if (error.line > 0) {
        problem += textOf(ctx, TXT_IMPORT_PLACE)
                       .replace(QStringLiteral("{line}"), QString::number(error.line))
                       .replace(QStringLiteral("{column}"), QString::number(error.column));
    }
    return problem;
}

// The document, or nothing after the operator was told why it is refused.
std::optional<ConfigurationDocument> readDocument(const AppContext& ctx, MainView& view,
                                                  const QString& path) {
    const std::optional<QByteArray> bytes = readDocumentFile(ctx, view, path);
    if (!bytes) {
        return std::nullopt;
    }
    auto parsed = parseConfigurationDocument(*bytes);
    if (const auto* error = std::get_if<DocumentError>(&parsed)) {
        report(ctx, view,
               textOf(ctx, TXT_IMPORT_INVALID)
                   .replace(QStringLiteral("{path}"), path)
                   .replace(QStringLiteral("{problem}"), describeProblem(ctx, *error)),
               TXT_IMPORT_TITLE);
        return std::nullopt;
    }
    ConfigurationDocument document = std::get<ConfigurationDocument>(std::move(parsed));
    // The device type is the hardware's; only the service panel may change
    // it, never a file.
    if (document.settings.operatingMode != ctx.deviceSettings.operatingMode) {
        report(ctx, view,
               textOf(ctx, TXT_IMPORT_OTHER_TYPE)
                   .replace(QStringLiteral("{path}"), path)
                   .replace(QStringLiteral("{document}"),
                            deviceTypeName(ctx, document.settings.operatingMode))
                   .replace(QStringLiteral("{device}"),
                            deviceTypeName(ctx, ctx.deviceSettings.operatingMode)),
               TXT_IMPORT_TITLE);
        return std::nullopt;
    }
    return document;
}

// Each step below shows the document's value in its control and then takes it
// as the operator's choice or typing, so the records, displays and lamps
// follow as after the operator's own.

void chooseDropMode(AppContext& ctx, MainView& view, DropMode dropMode) {
    view.showDropMode(dropMode);
    // The selector shows any mode but interval as manual.
    selectDropMode(ctx, view,
                   dropMode == DropMode::Interval ? DropMode::Interval : DropMode::Manual);
}

// The radio buttons show one of the two time bases; any but one second shows
// as a tenth of one.
void chooseTimeBase(AppContext& ctx, MainView& view, double timeBase) {
    const bool oneSecond = timeBaseOf(timeBase) == TimeBase::OneSecond;
    view.showTimeBase(oneSecond ? TimeBase::OneSecond : TimeBase::TenthOfSecond);
    if (oneSecond) {
        selectTimeBase1s(ctx, view);
    } else {
        selectTimeBase100ms(ctx, view);
    }
}

// The fields of the document's drop mode, each as if typed, in the fields'
// order; a setting that two fields show is typed into both.
void typeFields(AppContext& ctx, MainView& view, const ConfigurationDocument& document) {
    // A drop mode the window does not know fills the interval panel.
    const DropMode dropMode = document.settings.dropMode;
    const DropMode panel =
        dropMode == DropMode::Drops || dropMode == DropMode::Manual ? dropMode : DropMode::Interval;
    EditedSettings values;
    values = document.settings;
    values.idleTime = document.idleTime();
    for (const SettingFieldRow& row : settingFieldRows()) {
        const bool twinShown = row.twin && settingFieldRow(*row.twin).dropMode == panel;
        if (row.dropMode == panel || twinShown) {
            setFieldNumber(ctx, view, row.field, static_cast<int32_t>(row.value.get(values)));
        }
    }
}

void chooseInitSystem(AppContext& ctx, MainView& view, int32_t initSystem) {
    view.showInitSystem(initSystem != 0);
    toggleInitSystem(ctx, initSystem != 0);
}

void chooseKeyMode(AppContext& ctx, MainView& view, KeyMode keyMode) {
    view.showKeyMode(keyMode);
    selectKeyMode(ctx, keyMode);
}

} // namespace

void exportConfiguration(AppContext& ctx, MainView& view, const QString& path) {
    if (!stillConnected(ctx, view, TXT_EXPORT_TITLE)) {
        return;
    }
    const DeviceInfo device{QStringLiteral("COM%1").arg(ctx.appState.portNumber),
                            QString::fromStdString(ctx.deviceFacts.firmwareText)};
    if (const std::optional<QString> failure =
            writeConfigurationDocument(path, device, ctx.deviceSettings)) {
        report(ctx, view,
               textOf(ctx, TXT_EXPORT_FAILED)
                   .replace(QStringLiteral("{path}"), path)
                   .replace(QStringLiteral("{reason}"), *failure),
               TXT_EXPORT_TITLE);
    }
}

void importConfiguration(AppContext& ctx, MainView& view, const QString& path) {
    if (!stillConnected(ctx, view, TXT_IMPORT_TITLE)) {
        return;
    }
    // A run locks the settings it runs with; the operator could not type
    // them now either.
    if (ctx.appState.runShown) {
        report(ctx, view, textOf(ctx, TXT_IMPORT_WHILE_RUNNING), TXT_IMPORT_TITLE);
        return;
    }
    const std::optional<ConfigurationDocument> document = readDocument(ctx, view, path);
    if (!document) {
        return;
    }
    const DeviceSettings& settings = document->settings;
    // The drop mode first: it lays out the fields the document fills.
    if (settings.operatingMode == OperatingMode::Inverse) {
        chooseDropMode(ctx, view, settings.dropMode);
        chooseTimeBase(ctx, view, settings.timeBase);
    }
    typeFields(ctx, view, *document);
    chooseInitSystem(ctx, view, settings.initSystem);
    // The key mode only where the firmware knows it and the window shows its
    // selector; elsewhere the key mode stays as the device has it.
    if (document->has(SettingsKey::KeyMode) &&
        protocol::showsKeyModeSelector(ctx.deviceFacts.firmwareVersion) &&
        protocol::exchangesKeyMode(ctx.deviceFacts.firmwareVersion)) {
        chooseKeyMode(ctx, view, settings.keyMode);
    }
}
