/*
 * Sorts the arguments into start, help, version or error, and writes the answer for the last
 * three. `decider` reads them from left to right and writes nothing itself; it returns a Decision
 * that `repondre` turns into text and an exit status. The option tables hold names without their
 * dashes, since these are removed before the lookup. Qt's options are only recognised here, not
 * applied, and the list of arguments is left as it is.
 */
#include "LigneDeCommande.h"

namespace LigneDeCommande {

namespace {

const QString kProgramme = QStringLiteral("tarvel-vadi");

// Qt's standard options (QGuiApplication, QApplication, the xcb platform).
const QStringList kQtAvecValeur{"platform",
                                "platformpluginpath",
                                "platformtheme",
                                "plugin",
                                "qwindowgeometry",
                                "qwindowicon",
                                "qwindowtitle",
                                "style",
                                "stylesheet",
                                "display",
                                "geometry",
                                "session",
                                "name",
                                "title",
                                "visual",
                                "ncols",
                                "fn",
                                "font",
                                "bg",
                                "background",
                                "fg",
                                "foreground",
                                "btn",
                                "button",
                                "im",
                                "qmljsdebugger"};
const QStringList kQtSansValeur{"reverse", "widgetcount", "nograb",     "dograb",
                                "sync",    "cmap",        "testability"};
// Options that Qt also takes as "-name=value".
const QStringList kQtValeurJointe{"style", "stylesheet", "qmljsdebugger"};

// The two-text form of arg() fills both places in one pass, so a "%1" typed by the user inside
// `texte` is printed as typed.
Decision erreur(const QString &texte) {
  return {Issue::Erreur, QStringLiteral("%1 : %2 (%1 --help)").arg(kProgramme, texte)};
}

}  // namespace

// The first argument that settles the matter wins: "foo --help" is an error, while "--help foo"
// shows the help.
Decision decider(const QStringList &arguments) {
  for (int i = 0; i < arguments.size(); ++i) {
    const QString &a = arguments.at(i);
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) return {Issue::Aide, {}};
    if (a == QLatin1String("--version")) return {Issue::Version, {}};
    // A lone "-" is refused here too; "--" passes, leaves an empty name and ends as an unknown
    // option.
    if (!a.startsWith(QLatin1Char('-')) || a.size() < 2)
      return erreur(QStringLiteral("argument inattendu « %1 »").arg(a));
    // Qt reads "--platform" as "-platform".
    QString nom = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
    const int egal = nom.indexOf(QLatin1Char('='));
    if (egal >= 0) {
      // For "-style=fusion", `egal` is 5 and the name looked up is "style"; "-platform=xcb" is
      // refused, because "platform" takes its value only from the next argument.
      if (!kQtValeurJointe.contains(nom.left(egal)))
        return erreur(QStringLiteral("option inconnue « %1 »").arg(a));
      continue;
    }
    if (kQtSansValeur.contains(nom)) continue;
    if (!kQtAvecValeur.contains(nom))
      return erreur(QStringLiteral("option inconnue « %1 »").arg(a));
    if (i + 1 >= arguments.size())
      return erreur(QStringLiteral("l'option « %1 » demande une valeur").arg(a));
    // Steps over the value so that it is not read as an option: in "-platform --help" the second
    // word is the platform's value and no help is shown.
    ++i;
  }
  // A default Decision carries Lancer, so an empty command line starts the program.
  return {};
}

QString aide() {
  return QStringLiteral(
      "Usage : tarvel-vadi [OPTION...]\n"
      "Tarvel Vadi : le catalogue de films partagé, ses liens de visionnage et votre playlist.\n"
      "\n"
      "Options :\n"
      "  --help       affiche cette aide\n"
      "  --version    affiche la version\n"
      "  ainsi que les options standard de Qt : -platform NOM, -style NOM,\n"
      "  -stylesheet FICHIER, -display ÉCRAN, -geometry GÉOMÉTRIE,\n"
      "  -qwindowgeometry GÉOMÉTRIE, -reverse, ...\n"
      "\n"
      "Fichier de réglages : $XDG_CONFIG_HOME/tarvel-vadi/tarvel.ini\n"
      "  (par défaut ~/.config/tarvel-vadi/tarvel.ini) ; l'adresse du service\n"
      "  web y est la clé wbsBaseUrl du groupe [server].\n"
      "\n"
      "Variables d'environnement :\n"
      "  TARVEL_SETTINGS   chemin d'un autre fichier de réglages\n"
      "  TARVEL_RESOURCES  dossier de ressources à utiliser (feuille de style,\n"
      "                    images, base locale, programme de mise à jour)\n");
}

int repondre(const Decision &decision, const QString &version, std::FILE *sortie,
             std::FILE *erreurs) {
  switch (decision.issue) {
    case Issue::Aide:
      std::fputs(aide().toLocal8Bit().constData(), sortie);
      return 0;
    case Issue::Version:
      std::fprintf(sortie, "%s %s\n", qPrintable(kProgramme), qPrintable(version));
      return 0;
    case Issue::Erreur:
      // The decision's text has no line break, unlike the help text, so it is added here.
      std::fprintf(erreurs, "%s\n", decision.erreur.toLocal8Bit().constData());
      return 2;
    case Issue::Lancer:
      break;
  }
  return 0;
}

}  // namespace LigneDeCommande
