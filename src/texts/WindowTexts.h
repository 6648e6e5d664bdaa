#pragma once

#include "core/MessageTitles.h"

class QWidget;

namespace kvt {

// Applies the catalogue texts of the current language to a window's caption and to its controls,
// chosen by the first three letters of each control's name (cmd, lbl, dat, chk, opt, fra, pan, txt,
// grd, tab). A missing row or an empty text in the language leaves the design text; there is no
// German fallback here. Grid headings are keyed by the data field that the model's header holds
// under Qt::UserRole; the model must accept setHeaderData for Qt::DisplayRole (QStandardItemModel
// does). Tabs are keyed by their design caption, kept on the tab bar at the first call, so a later
// call in another language still finds them. Throws DbError when the catalogue cannot be read.
void fenstertexte(QWidget* window);
// fenstertexte for windows opened while the program runs: a catalogue that cannot be read leaves the
// design texts, so the window opens and the program goes on.
void fenstertexteOrDesign(QWidget* window);

// Shows a notice of the logic in the operator's language (see wording()).
void showNotice(const Notice& notice, QWidget* parent = nullptr);

// Writes the language number into SPRACHE.DAT in the program folder. When the folder is not
// writable it shows the access-right message and ends the program at once; returns false then.
bool spracheschreiben();

} // namespace kvt
