// The help dialog's topics and its table of keys.

export interface HelpTopic {
  title: string;
  items: readonly string[];
}

export const HELP_TOPICS: readonly HelpTopic[] = [
  {
    title: "Pisanie",
    items: [
      "Powieść składa się z aktów (opcjonalnie), rozdziałów i scen — w drzewie po lewej. Kliknij scenę, żeby ją pisać, albo rozdział, żeby zobaczyć wszystkie jego sceny jedna pod drugą.",
      "Tekst zapisuje się sam chwilę po tym, jak przestaniesz pisać, oraz przy każdej zmianie widoku i zamknięciu programu.",
      "Po przerwie (od 3 godzin) program wita Cię podsumowaniem „Witaj z powrotem”: co pisałeś ostatnio, Twoja notatka „na następny raz”, kolejne sceny z planu i otwarte uwagi; na życzenie AI przypomni, co działo się w fabule. Notatkę zostawiasz przy zamykaniu programu albo w menu → Ostatnie sesje.",
      "Zaznacz tekst, żeby zobaczyć pasek formatowania i przycisk 💬 — Twoją uwagę na marginesie (lista w zakładce Uwagi po prawej).",
      "Nad tekstem: podświetlanie powtórzeń i długich zdań, czytanie na głos (od kursora albo zaznaczenia) i „+ wariant” — alternatywne wersje sceny. Obowiązująca (★) trafia do eksportu i liczników.",
      "Import gotowego tekstu (Word, Markdown, TXT): menu pod tytułem powieści → Importuj tekst. Nagłówki i „Rozdział …” zaczynają rozdziały, „***” rozdziela sceny.",
    ],
  },
  {
    title: "Planowanie",
    items: [
      "Plan i tekst to te same sceny. Opis sceny, cel, konflikt, czas, postacie, miejsce i wątki ustawiasz w prawym panelu (zakładka Scena).",
      "Zakładka Plan: Karty (przeciąganie zmienia kolejność w książce), Konspekt (tabela), Wątki (gdzie który wątek się pojawia, otwarte tajemnice), Struktura (trzy akty, Save the Cat i inne — przypisujesz sceny do punktów) i Oś czasu (kolejność wydarzeń w świecie, retrospekcje).",
    ],
  },
  {
    title: "Postacie, świat, notatki",
    items: [
      "Kartoteki z gotowymi polami — pola zmienisz przyciskiem ⚙ albo dodasz pole tylko w jednej karcie.",
      "W prawym panelu karty: w których scenach postać występuje, powiązania z innymi kartami (np. „siostra”, „mieszka w”), tagi.",
      "Postacie → „⊙ mapa”: graficzna mapa relacji. Świat → „🗺 mapa”: wczytaj obraz mapy i oznacz na nim lokacje.",
    ],
  },
  {
    title: "Asystent AI (Claude)",
    items: [
      "Wymaga klucza API Anthropic (menu → Ustawienia AI). Płacisz za użycie; przed każdą operacją widzisz szacunek, program pyta o zgodę, a miesięczny limit uwzględnia rezerwacje trwających operacji.",
      "Czytelnik — komentuje i odpowiada na pytania, niczego nie zmienia. Redaktor — proponuje poprawki zaznaczenia w dwóch kolumnach; wybierasz, które zmiany przyjąć. Współautor i Prowokator — piszą fragmenty i szkice scen do „Szkiców”, nigdy prosto do tekstu.",
      "AI dostaje tylko to, co potrzebne (scenę lub zaznaczenie, plan, krótko o postaciach) — nigdy całej powieści.",
      "Wszystkie funkcje AI można ukryć w Ustawieniach AI.",
    ],
  },
  {
    title: "Spójność",
    items: [
      "Kanon: fakty o świecie (kto zginął, kto co wie i od kiedy, zasady świata). AI może je wyciągać ze scen, ale zatwierdzasz Ty.",
      "Sprawdzanie: AI porównuje scenę z kanonem i streszczeniami innych scen; pełny audyt sprawdza wszystkie sceny po kolei (z jedną zgodą na koszt).",
      "Wątki do domknięcia i Struktura i tempo — co jeszcze czeka na rozwiązanie i jak rozkłada się powieść.",
    ],
  },
  {
    title: "Bezpieczeństwo tekstu",
    items: [
      "Usunięte sceny, rozdziały i kartoteki trafiają do kosza (na dole lewego panelu) — można je przywrócić.",
      "Każda scena ma historię zmian (prawy panel → Historia zmian): zapisy co kilka minut pisania, przed zmianami AI i przed usunięciem dużej części tekstu.",
      "Cała powieść ma automatyczne kopie zapasowe (przy otwarciu, zamknięciu i co 30 minut) — menu → Kopie zapasowe i przywracanie.",
      "Osobny plik awaryjny całego projektu powstaje co 20 minut otwartej powieści. Znajdziesz go w Kopiach zapasowych; na ekranie startowym „Otwórz kopię / plik awaryjny” tworzy z niego nową powieść.",
      "Eksport → „Cały projekt (JSON)” zapisuje wszystko w otwartym formacie; na ekranie startowym można go zaimportować z powrotem.",
    ],
  },
];

/** Keys (as written on the caps, "+" and "/" joining them) and what they do. */
export const SHORTCUTS: ReadonlyArray<readonly [keys: string, meaning: string]> = [
  ["F1", "Pomoc (to okno)"],
  ["Ctrl + F", "Szukaj w całym projekcie"],
  ["Ctrl + H", "Znajdź i zamień z podglądem i cofnięciem"],
  ["Alt + ← / →", "Wstecz / dalej w odwiedzanych widokach"],
  ["Ctrl + S", "Zapisz natychmiast (i tak zapisuje się samo)"],
  ["F11 / Esc", "Tryb skupienia — włącz / wyjdź"],
  ["Ctrl + B / I / U", "Pogrubienie / kursywa / podkreślenie"],
  ["Ctrl + Z / Ctrl + Y", "Cofnij / ponów w edytorze"],
  ["[[", "Odnośnik do postaci, miejsca, notatki (Ctrl + klik otwiera kartę)"],
  ["***  (w pustej linii)", "Separator w tekście sceny"],
  ["Ctrl + =  /  Ctrl + −  /  Ctrl + 0", "Większy / mniejszy / domyślny interfejs"],
  ["F2 (na elemencie drzewa)", "Zmiana nazwy"],
  ["Delete (na elemencie drzewa)", "Do kosza (z potwierdzeniem)"],
  ["Enter / Shift + Enter (w polu AI)", "Wyślij / nowa linia"],
  ["↑ / ↓ (na osi czasu)", "Poprzednia / następna scena"],
  ["Alt + ↑ / ↓ (na osi czasu)", "Scena wcześniej / później w czasie świata"],
  ["Enter / Spacja (na osi czasu)", "Otwórz tekst sceny / zaznacz scenę"],
  ["Esc (przeciągając wiersz osi czasu)", "Porzuć przeciąganie"],
  ["↑ / ↓ (w macierzy wątków)", "Poprzedni / następny wątek"],
  ["← / → (w macierzy wątków)", "Poprzednia / następna kropka wątku (rozdział ze scenami)"],
  ["Home / End (w macierzy wątków)", "Pierwszy / ostatni wątek"],
  ["Enter (w macierzy wątków)", "Pokaż szczegóły wątku"],
];
