// "?scrollbar" shows a classic page scrollbar; without it the page has none.
if (/[?&]scrollbar\b/.test(location.search)) document.documentElement.classList.add('page-scrollbar');

// Numbers in [0, 1) from a fixed seed, so that every load shows the same content.
function seeded(seed) {
  return () => { seed = (seed * 1103515245 + 12345) >>> 0; return (seed >>> 8) / 16777216; };
}

// The scroll extent must be a whole device pixel at 1.25x and 1.5x as well: pads the element
// with id "end" so that the content ends on a multiple of 4 CSS px.
function padToWholePixels() {
  const end = document.getElementById('end');
  const bottom = end.getBoundingClientRect().top + scrollY;
  end.style.height = ((4 - bottom % 4) % 4) + 'px';
}
