-- Pandoc sizes the columns of a wrapped table to the whole text width, so
-- that with the gaps between them a table is wider than an 80-column
-- terminal and groff warns. Four fifths of it leave room for the gaps.
function Table(table)
  for _, spec in ipairs(table.colspecs) do
    if type(spec[2]) == 'number' then
      spec[2] = spec[2] * 0.8
    end
  end
  return table
end
