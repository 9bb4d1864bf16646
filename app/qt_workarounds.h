// The Qt releases each workaround for a limit of Qt is built for. A
// workaround is on up to the release in which Qt was seen to need it; a
// build with a newer Qt leaves it out. AccessibleTest.
// QtsOwnInterfacesStillNeedTheWorkarounds holds each switch against Qt's own
// behaviour: it fails when a workaround is on and Qt no longer needs it (the
// workaround can go) and when one is off and Qt still needs it (its bound
// here goes up to that release).
//
// Where no report of the fault was found in Qt's bug tracker
// (bugreports.qt.io), the comment says so and names the release that shows
// it; it does not name a report.
#pragma once

#include <QtGlobal>

// QAccessibleLineEdit::attributes answers every offset with an empty run at
// that offset; Orca 43 builds a field's line from those runs and drops its
// last character ("2026-12-1" for 2026-12-14). No Qt bug report found; Qt
// 6.4.2 shows it. app/accessible.cpp: LineEditAccessible.
#define EINSATZBUCH_QT_LINE_EDIT_RUNS (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))

// Qt reports a plain QFrame with the role Border, which its AT-SPI bridge
// calls a frame, the role of a top-level window: Orca 43 takes such a frame
// for the window (its title, "where am I" and the status bar search stop
// there). No Qt bug report found; Qt 6.4.2 shows it. app/accessible.cpp:
// mark_as_panel's role.
#define EINSATZBUCH_QT_FRAME_ROLE (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))

// QTableView::currentChanged reports every new current cell as focused, also
// while the view does not have the keyboard focus (a rebuild that restores
// the current row), and a screen reader follows a focus that is not there.
// No Qt bug report found; Qt 6.4.2 shows it. app/entry_view.cpp:
// EntryView::currentChanged.
#define EINSATZBUCH_QT_TABLE_FOCUS (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))

// An item view that takes the keyboard focus is reported focused itself,
// after its focus handler, without its current item, and Orca 43 then names
// the list without the row the keys are on. No Qt bug report found; Qt 6.4.2
// shows it. app/accessible.cpp: report_current_item.
#define EINSATZBUCH_QT_VIEW_FOCUS_ITEM (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))

// A line edit that Tab focuses selects its text inside its focus handler,
// and QWidget::setFocus reports the focus only after that handler: Orca 43
// reads the selection of a field it does not yet take as focused, then the
// focused field with its selection, the value twice. No Qt bug report found;
// Qt 6.4.2 shows it. app/layout.cpp: App::eventFilter.
#define EINSATZBUCH_QT_FIELD_SELECTS_BEFORE_FOCUS (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))

// QAccessibleComboBox names the Down key as the drop-down's accelerator,
// which Orca 43 reads as its mnemonic ("Aktueller Monat Kombinationsfeld,
// Herunter"). No Qt bug report found; Qt 6.4.2 shows it. app/accessible.cpp:
// ComboBoxAccessible.
#define EINSATZBUCH_QT_COMBO_BOX_ACCELERATOR (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))

// A menu that opens without a chosen item (the menu bar's first menu, opened
// by F10) is not reported focused: Qt reports a menu only once an item is
// chosen, and Orca 43 says nothing of the open menu. No Qt bug report found;
// Qt 6.4.2 shows it. app/accessible.cpp: report_menu.
#define EINSATZBUCH_QT_MENU_FOCUS (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))

// Spoken messages: Qt has no announcement event before 6.8
// (QAccessibleAnnouncementEvent, https://doc.qt.io/qt-6/qaccessibleannouncementevent.html),
// so a message is an object of the notification role that shows
// (app/accessible.cpp: Announcer). A build with Qt 6.8 warns there: the
// event replaces the object once the screen readers in use speak it.
