/*
 * Supplies the program's whole Qt style sheet as one constant string; nothing is computed, and the
 * caller decides where to set it. Plain type rules lay down the dark base, and rules with a #name
 * refine single widgets through their object names. A widget whose object name is changed in code
 * silently falls back to the type rules, so both sides must change together. The blue #3d6a99
 * marks selection, focus, the default button and the filled part of a slider, and is written out
 * at each place.
 */
#include "app/style_sheet.h"

// Order matters in this sheet. The QWidget rule also matches its subclasses, and between selectors
// of equal weight the later rule wins, so it has to stay first: QLabel and QCheckBox get their
// transparent background only because their rules follow it. In the same way :pressed stands after
// :hover, since a button being pressed is normally under the pointer too and would otherwise keep
// its hover colour. A #name outweighs a type, so QLabel#ImageView1 stays white in spite of the
// QLabel rule.
QString pelmoraStyleSheet()
{
    // The raw literal ends at the first closing parenthesis followed by a double quote, so that
    // pair must not occur in the sheet, and a C++ comment put inside would become part of the
    // sheet. Some numbers depend on each other: the 24px top padding of FoldersGroup makes room
    // for the title placed at its top, and the slider handle's -5px margins let it stand out of
    // the 4px groove, 4 + 5 + 5 = 14px high. Equal minimum and maximum heights pin the status bar
    // at 23px.
    return QStringLiteral(R"(
QWidget { background: #2b2b2e; color: #d9d9d9; selection-background-color: #3d6a99; selection-color: #ffffff; }
QMainWindow::separator { background: #1c1c1e; width: 3px; height: 3px; }
QSplitter::handle { background: #1c1c1e; }
QToolTip { background: #f4f4f4; color: #202020; border: 1px solid #8a8a8a; padding: 3px; }

QToolBar#spSkinToolBar1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a3a3e, stop:1 #2f2f33); border: none; border-bottom: 1px solid #1a1a1c; spacing: 2px; padding: 2px 6px; }
QToolBar#spSkinToolBar1 QToolButton { background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 3px 8px; color: #e4e4e4; }
QToolBar#spSkinToolBar1 QToolButton:hover { background: #47474c; border-color: #56565c; }
QToolBar#spSkinToolBar1 QToolButton:pressed { background: #232326; border-color: #1a1a1c; }
QToolBar#spSkinToolBar1 QToolButton:disabled { color: #77777c; }
QToolBar#spSkinToolBar1 QToolButton#SystemMenuButton { padding: 3px; margin-right: 6px; }
QToolBar#spSkinToolBar1 QToolButton#SystemMenuButton::menu-indicator { image: none; width: 0px; }
QToolBar#spSkinToolBar1 QToolButton#qt_toolbar_ext_button { padding: 0px; min-width: 20px; }
QToolBar::separator { background: #48484d; width: 1px; margin: 8px 6px; }

QMenu { background: #333337; border: 1px solid #1a1a1c; padding: 4px 0px; }
QMenu::item { padding: 5px 28px 5px 30px; background: transparent; }
QMenu::item:selected { background: #3d6a99; color: #ffffff; }
QMenu::item:disabled { color: #75757a; }
QMenu::separator { height: 1px; background: #48484d; margin: 4px 8px; }
QMenu::icon { padding-left: 8px; }

QGroupBox#FoldersGroup { background: #2b2b2e; border: none; margin-top: 0px; padding-top: 24px; }
QGroupBox#FoldersGroup::title { subcontrol-origin: padding; subcontrol-position: top left; left: 0px; top: 0px; padding: 4px 10px; color: #f0f0f0; font-weight: bold; }

QTreeView#DirTreeView { background: #252528; border: none; show-decoration-selected: 1; outline: 0; }
QTreeView#DirTreeView::item { padding: 2px 0px; }
QTreeView#DirTreeView::item:hover { background: #36363a; }
QTreeView#DirTreeView::item:selected { background: #3d6a99; color: #ffffff; }

QListView#ImageMView1 { background: #1f1f21; border: none; outline: 0; }

QScrollArea#OptionScroll { background: #2b2b2e; border: none; }
QWidget#OptionPanel { background: #2b2b2e; }
QToolButton#RollCaption { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #414146, stop:1 #37373b); border: none; border-top: 1px solid #4c4c52; border-bottom: 1px solid #1a1a1c; padding: 5px 6px; text-align: left; font-weight: bold; color: #f0f0f0; }
QToolButton#RollCaption:hover { background: #48484e; }
QWidget#RollBody { background: #2e2e31; }

QLabel { background: transparent; }
QLabel#Label_Pixel, QLabel#Label_Bit, QLabel#Label_File { color: #bdbdbd; }
QLabel#ImageView1 { background: #ffffff; border: 1px solid #1a1a1c; }

QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a4a50, stop:1 #3c3c41); border: 1px solid #1a1a1c; border-radius: 4px; padding: 5px 10px; color: #f0f0f0; }
QPushButton:hover { background: #55555c; }
QPushButton:pressed { background: #2f2f33; }
QPushButton:default { border-color: #3d6a99; }

QLineEdit, QComboBox, QPlainTextEdit { background: #1f1f21; border: 1px solid #161618; border-radius: 3px; padding: 3px 5px; color: #e6e6e6; }
QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus { border-color: #3d6a99; }
QLineEdit:read-only { color: #c4c4c4; }
QComboBox::drop-down { border: none; width: 18px; }
QComboBox QAbstractItemView { background: #262629; border: 1px solid #161618; selection-background-color: #3d6a99; }

QCheckBox, QRadioButton { background: transparent; spacing: 6px; }

QSlider::groove:horizontal { height: 4px; background: #1a1a1c; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #3d6a99; border-radius: 2px; }
QSlider::handle:horizontal { background: #d8d8d8; border: 1px solid #1a1a1c; width: 12px; margin: -5px 0px; border-radius: 6px; }
QSlider::handle:horizontal:hover { background: #ffffff; }

QTreeWidget#ListView1 { background: #1f1f21; border: 1px solid #161618; alternate-background-color: #242427; outline: 0; }
QHeaderView::section { background: #38383c; color: #d0d0d0; border: none; border-right: 1px solid #1a1a1c; border-bottom: 1px solid #1a1a1c; padding: 3px 6px; }

QScrollBar:vertical { background: #232326; width: 12px; margin: 0px; }
QScrollBar::handle:vertical { background: #4a4a50; min-height: 28px; border-radius: 4px; margin: 2px; }
QScrollBar::handle:vertical:hover { background: #5c5c63; }
QScrollBar:horizontal { background: #232326; height: 12px; margin: 0px; }
QScrollBar::handle:horizontal { background: #4a4a50; min-width: 28px; border-radius: 4px; margin: 2px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QStatusBar { background: #323236; border-top: 1px solid #1a1a1c; min-height: 23px; max-height: 23px; }
QStatusBar::item { border: none; }
QLabel#spSkinStatusPanel1 { background: #29292c; border: 1px solid #1c1c1e; padding: 0px 6px; color: #cfcfcf; }

QDialog#TFAbout QPlainTextEdit { background: #242427; }
QLabel#TermsLabel { color: #ff5a4e; }
QLabel#LinkLabel { color: #6cb2ef; }
)");
}
