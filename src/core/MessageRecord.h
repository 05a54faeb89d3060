#pragma once
// A message between a user and the administrators.

#include <QString>
#include <QVector>

struct Message {
  QString idMessage;       // decimal text; "" before the server numbers it
  QString idAuteur;
  QString idDestinataire;  // a user id, or "ALL" for everybody
  QString idConversation;  // "" for a new conversation
  QString dateHeure;       // "%Y-%m-%d %H:%M:%S"
  QString messageLu;       // "Oui" or "Non"
  QString contenu;
  QString sujet;
  QString typeMessage;
};
