#pragma once
// Identity of this installation on the server: its user id (made up on the
// first start), its type and platform from the local user record, its public
// address from the IP-echo page, and its rights read from the server.

#include <QByteArray>
#include <QString>

#include <random>

namespace Movie_Search {

struct Utilisateur {
  QString idUtilisateur;
  bool editeur = false;
  bool adminUser = false;
  QString plateForme;
  bool charteAcceptee = false;
  bool cineMenuAuteur = false;
};

// Throws a StoreError when the IP-echo page cannot be fetched or parsed, or
// when the local user record cannot be read.
Utilisateur getUtilisateur();

// The public address shown by an IP-echo page: the text of the first "font"
// of the first "p", with every "IP :" removed and nothing else trimmed.
// Throws a StoreError when the page has no such element.
QString adresseIpDepuisPage(const QByteArray &html);

// Two capital letters and a whole number from 1 to 10000, e.g. "QX4521".
QString nouvelIdUtilisateur(std::mt19937 &random);

}  // namespace Movie_Search
