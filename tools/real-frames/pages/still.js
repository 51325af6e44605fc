// "?scrollbar" shows a classic page scrollbar; without it the page has none.
if (/[?&]scrollbar\b/.test(location.search)) document.documentElement.classList.add('page-scrollbar');
