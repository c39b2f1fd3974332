/*
 * Implements the message box and folder chooser services as modal Qt dialogs parented to an
 * optional owner widget.
 */
#include "ui/QtDialogServices.h"

#include <QFileDialog>
#include <QMessageBox>

void QtMessageBox::Show(const std::string& text, const std::string& title) {
  // Always a warning icon with a single OK button; exec blocks until the box is closed.
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Ok, owner_);
  box.exec();
}

std::string QtFolderChooser::ChooseFolder(const std::string& title,
                                          const std::string& initialFolder) {
  // A cancelled dialog returns an empty string, which comes back as an empty std::string.
  return QFileDialog::getExistingDirectory(owner_, QString::fromStdString(title),
                                           QString::fromStdString(initialFolder))
      .toStdString();
}
