#pragma once

class QString;
struct AppContext;
class MainView;

// The configuration file entries of the window's right-click menu. The file
// dialogs are the window's; these handlers get the chosen path.

// Writes what the device holds (the device copy), with the port and the
// firmware text, as a configuration document to path. A failed write is
// reported and leaves any earlier file as it was.
void exportConfiguration(AppContext& ctx, MainView& view, const QString& path);

// Fills the window's fields and selectors from the configuration document at
// path as if the operator had typed and chosen them, and sends nothing: the
// lamps show the difference, and Send takes it to the device. A file that
// cannot be read, a document that fails its checks or one for the other
// device type is refused with a message and changes nothing.
void importConfiguration(AppContext& ctx, MainView& view, const QString& path);
