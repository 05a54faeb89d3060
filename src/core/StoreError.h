#pragma once
// A failure inside a store or scraping operation: the operation that catches
// it writes the store error line with its text.

#include <QString>

#include <stdexcept>

class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const QString &text) : std::runtime_error(text.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};
