#pragma once
// JSON forms of programmes: the full record that the server answers, and the
// upload record that the client sends (no picture, no display kind, and
// either the author or the programme id). Films travel as film records.

#include "core/ProgrammeRecord.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// Every key of the record; picProgramme is always null.
QJsonObject ficheToJson(const FicheMenu &fiche);
QJsonArray fichesToJson(const QVector<FicheMenu> &fiches);

// The upload record: idUtilisateur for a new programme, idFicheProgramme for
// a change, then titreAuProgramme, descriptionAuProgramme, fichierImage,
// filmsAuProgramme, enAttenteDePublication and fichePubliee.
enum class EnvoiFiche { Ajout, Modification };
QJsonObject ficheEnvoiToJson(const FicheMenu &fiche, EnvoiFiche envoi);

// Reads either form; missing keys give empty texts (absent ids and picture
// name). Returns nothing and sets *erreur on a wrong shape.
std::optional<FicheMenu> ficheFromJson(const QJsonValue &value, QString *erreur = nullptr);
std::optional<FicheMenu> ficheFromJsonBytes(const QByteArray &bytes, QString *erreur = nullptr);
std::optional<QVector<FicheMenu>> fichesFromJsonBytes(const QByteArray &bytes,
                                                      QString *erreur = nullptr);
